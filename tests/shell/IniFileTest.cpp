#include <gtest/gtest.h>

#include "shell/IniFile.h"
#include "support/TempProgramDir.h"

using namespace tavrin;

TEST(IniFile, ReadsValuesAsTheSuiteAlwaysDid) {
  test::TempProgramDir dir(false);
  std::string longValue(300, 'x');
  dir.Write("A.INI",
            "\xEF\xBB\xBF[General]\r\n"
            "Name =  Courier New \t\r\n"
            "Quoted=\"  padded  \"\r\n"
            "Single='x'\r\n"
            "Comment=a;b\r\n"
            "name=second occurrence\r\n"
            "no equals sign here\r\n"
            "Empty=\r\n"
            "Long=" +
                longValue +
                "\r\n"
                "Number= -42abc\r\n"
                "Big=99999\r\n"
                "[Other]\n"
                "Key=other\n"
                "[GENERAL]\n"
                "Late=never seen\n");
  const std::string f = dir.File("A.INI");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"general", "NAME", "Courier New"}, {"General", "Quoted", "  padded  "},
      {"General", "Single", "x"},         {"General", "Comment", "a;b"},
      {"General", "Empty", ""},           {"other", "key", "other"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IniReadString(f, c.section, c.key, "default"), c.expected) << c.key;
  EXPECT_EQ(IniReadString(f, "General", "Late", "default"), "default");  // second [General]
  EXPECT_EQ(IniReadString(f, "Missing", "Key", "default"), "default");
  EXPECT_EQ(IniReadString(dir.File("NONE.INI"), "General", "Name", "d"), "d");
  EXPECT_EQ(IniReadString(f, "General", "Long", "").size(), 254u);
  EXPECT_EQ(IniReadInt(f, "General", "Number", 7), -42);
  EXPECT_EQ(IniReadInt(f, "General", "Name", 7), 0);
  EXPECT_EQ(IniReadInt(f, "General", "Missing", 7), 7);
  EXPECT_EQ(IniReadInt(f, "General", "Big", 7), 99999);
}
