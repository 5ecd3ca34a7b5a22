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

// Windows editors save "Unicode" files as UTF-16 with a byte-order mark; they read like the
// same file in 8 bits (a file that read as empty made the program start without motors).
TEST(IniFile, ReadsUtf16FilesWithAByteOrderMark) {
  test::TempProgramDir dir(false);
  const std::string text = "[Hardware]\r\nInterfaceType=0\r\nName=Mo\xC3\xBF\r\n";
  auto utf16 = [&](bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // The test text is ASCII apart from one two-byte character (U+00FF).
    for (std::size_t i = 0; i < text.size(); ++i) {
      unsigned c = static_cast<unsigned char>(text[i]);
      if (c == 0xC3) c = 0xC0 | (static_cast<unsigned char>(text[++i]) & 0x3F);
      const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
      out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  for (bool bigEndian : {false, true}) {
    dir.Write("U.INI", utf16(bigEndian));
    const std::string f = dir.File("U.INI");
    EXPECT_EQ(IniReadInt(f, "hardware", "InterfaceType", 7), 0) << bigEndian;
    EXPECT_EQ(IniReadString(f, "Hardware", "Name", ""), "Mo\xC3\xBF") << bigEndian;
  }
}
