#include <gtest/gtest.h>

#include <fstream>

#include "shell/IniFile.h"
#include "shell/StateReset.h"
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

// Start-up looks up some 380 keys; each used to open and scan the file again.
TEST(IniFile, ReadsAFileOnceUntilItChangesOrIsForgotten) {
  test::TempProgramDir dir(false);
  std::string text = "[A]\n";
  for (int i = 0; i < 40; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  dir.Write("M.INI", text + "[B]\nKey0=b\n");
  const std::string f = dir.File("M.INI");
  const std::size_t before = IniFileOpenCount();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(IniReadInt(f, "A", "Key" + std::to_string(i), -1), i);
  EXPECT_EQ(IniReadString(f, "b", "KEY0", ""), "b");
  EXPECT_EQ(IniReadKeys(f).size(), 41u);
  EXPECT_EQ(IniFileOpenCount() - before, 1u);

  // A file changed on disk is read again, even by a writer that does not say so.
  {
    std::ofstream out(f, std::ios::binary | std::ios::trunc);
    out << "[A]\nKey0=changed\n";
  }
  EXPECT_EQ(IniReadString(f, "A", "Key0", ""), "changed");
  EXPECT_EQ(IniReadString(f, "A", "Key1", "gone"), "gone");
  EXPECT_EQ(IniFileOpenCount() - before, 2u);

  // A rewrite of the same size is seen once the writer says so, and a reset forgets the file.
  dir.Write("M.INI", "[A]\nKey0=CHANGED\n");
  EXPECT_EQ(IniReadString(f, "A", "Key0", ""), "CHANGED");
  EXPECT_EQ(IniFileOpenCount() - before, 3u);
  ShellCoreResetState();
  EXPECT_EQ(IniReadString(f, "A", "Key0", ""), "CHANGED");
  EXPECT_EQ(IniFileOpenCount() - before, 4u);

  // A file removed is missing at the next lookup.
  dir.Remove("M.INI");
  EXPECT_EQ(IniReadString(f, "A", "Key0", "missing"), "missing");
  EXPECT_TRUE(IniReadKeys(f).empty());
}

// A reader that looks up hundreds of keys at once holds the file: it sees one state of the file
// and does not ask the disk again for each key.
TEST(IniFile, AHeldFileIsSeenInOneStateUntilTheHoldEnds) {
  test::TempProgramDir dir(false);
  dir.Write("H.INI", "Orphan=1\n[A]\nKey=1\n");
  const std::string f = dir.File("H.INI");
  {
    const IniFileHold hold(f);
    EXPECT_EQ(IniReadInt(f, "A", "Key", -1), 1);
    std::ofstream(f, std::ios::binary | std::ios::trunc) << "[A]\nKey=22\n";
    EXPECT_EQ(IniReadInt(f, "A", "Key", -1), 1);
  }
  EXPECT_EQ(IniReadInt(f, "A", "Key", -1), 22);
  // A key above every section belongs to none.
  dir.Write("H.INI", "Orphan=1\n[A]\nKey=1\n");
  EXPECT_EQ(IniReadString(f, "", "Orphan", "none"), "none");
}

// Lines whose name is empty or only blanks ("=x", "[]", "[ ]") are read like any other line,
// whatever stands around them (the fuzzer found a reader that threw on them).
TEST(IniFile, EmptyNamesAreReadLikeOthers) {
  test::TempProgramDir dir(false);
  dir.Write("E.INI", "=orphan\n[]\n=empty\n  =  blank\n[ ]\n[A]\n=v\nKey=1\n");
  const std::string f = dir.File("E.INI");
  EXPECT_EQ(IniReadString(f, "A", "Key", ""), "1");
  EXPECT_EQ(IniReadString(f, "A", "", "none"), "v");
  EXPECT_EQ(IniReadString(f, "", "", "none"), "empty");
  EXPECT_EQ(IniReadKeys(f).size(), 5u);
}

// Values are cut to 254 characters, not bytes: a cut inside a character leaves a text that other
// programs refuse to decode.
TEST(IniFile, CutsLongValuesBetweenCharacters) {
  test::TempProgramDir dir(false);
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string alpha = "\xCE\xB1";         // U+03B1, 2 bytes
  const std::string euro = "\xE2\x82\xAC";      // U+20AC, 3 bytes
  const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600, 4 bytes
  struct Case {
    const char* name;
    std::string value;
    std::string expected;
  } cases[] = {
      {"Greek, exactly 254", times(alpha, 254), times(alpha, 254)},
      {"Greek, 300", times(alpha, 300), times(alpha, 254)},
      {"one ASCII then Greek", "x" + times(alpha, 300), "x" + times(alpha, 253)},
      {"euro signs", times(euro, 255), times(euro, 254)},
      {"emoji after 253 ASCII", std::string(253, 'a') + grin + grin, std::string(253, 'a') + grin},
      {"emoji, 255", times(grin, 255), times(grin, 254)},
      {"ASCII, 255", std::string(255, 'z'), std::string(254, 'z')},
      // A byte that starts no whole character counts as one character and is kept as it was.
      {"a broken lead byte at the limit", std::string(253, 'a') + "\xCE" + "bc",
       std::string(253, 'a') + "\xCE"},
      {"a stray continuation byte", "\xB1" + times(alpha, 254), "\xB1" + times(alpha, 253)},
  };
  for (const Case& c : cases) {
    dir.Write("C.INI", "[S]\nV=" + c.value + "\n");
    EXPECT_EQ(IniReadString(dir.File("C.INI"), "S", "V", ""), c.expected) << c.name;
  }
}
