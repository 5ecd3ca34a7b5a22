// The free-format reader of the instrument files, the whole-file writer, and the x-ray line
// table shipped with the demo instrument.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "config/FreeFormat.h"
#include "support/TempProgramDir.h"

namespace tavrin {
namespace {

std::string ErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(FreeFormatInput, ValuesAreSeparatedByCommasLineEndsAndForNumbersBlanks) {
  FreeFormatInput in("1, 2.5,-3\r\n 4  .25   -1.5E+02 1D3\n\"a b\",  plain text , \"q\"\n");
  EXPECT_EQ(in.ReadShort(), 1);
  EXPECT_FLOAT_EQ(in.ReadSingle(), 2.5f);
  EXPECT_FLOAT_EQ(in.ReadSingle(), -3.0f);
  EXPECT_FLOAT_EQ(in.ReadSingle(), 4.0f);
  EXPECT_FLOAT_EQ(in.ReadSingle(), 0.25f);
  EXPECT_DOUBLE_EQ(in.ReadDouble(), -150.0);
  EXPECT_DOUBLE_EQ(in.ReadDouble(), 1000.0);
  EXPECT_EQ(in.ReadText(), "a b");
  EXPECT_EQ(in.ReadText(), "plain text");
  EXPECT_EQ(in.ReadText(), "q");
  EXPECT_TRUE(in.AtEnd());
}

TEST(FreeFormatInput, QuotedTextsMayStandSideBySideAndHoldCommas) {
  // The layout the program writes DETECTORS.DAT in.
  FreeFormatInput in(
      "   \"A,1\"      \"\"     \"C\"        \"Description\"\r\n       0       2\r\n");
  EXPECT_EQ(in.ReadText(), "A,1");
  EXPECT_EQ(in.ReadText(), "");
  EXPECT_EQ(in.ReadText(), "C");
  EXPECT_EQ(in.ReadText(), "Description");
  EXPECT_EQ(in.ReadShort(), 0);
  EXPECT_EQ(in.ReadShort(), 2);
}

TEST(FreeFormatInput, AnEmptyValueBetweenCommasIsEmptyTextOrZero) {
  FreeFormatInput in("7,,x,,\n");
  EXPECT_EQ(in.ReadShort(), 7);
  EXPECT_EQ(in.ReadText(), "");
  EXPECT_EQ(in.ReadText(), "x");
  EXPECT_DOUBLE_EQ(in.ReadDouble(), 0.0);
}

TEST(FreeFormatInput, AnUnquotedTextRunsToTheLineEndAfterNumbers) {
  FreeFormatInput in("10 20 Low Limits of the motors\r\n30");
  EXPECT_EQ(in.ReadShort(), 10);
  EXPECT_EQ(in.ReadShort(), 20);
  EXPECT_EQ(in.ReadText(), "Low Limits of the motors");
  EXPECT_EQ(in.ReadShort(), 30);
}

TEST(FreeFormatInput, IntegersRoundHalvesToEven) {
  FreeFormatInput in("2.5 3.5 -2.5 2.4");
  EXPECT_EQ(in.ReadShort(), 2);
  EXPECT_EQ(in.ReadShort(), 4);
  EXPECT_EQ(in.ReadShort(), -2);
  EXPECT_EQ(in.ReadShort(), 2);
}

TEST(FreeFormatInput, ReadingFailuresCarryTheSystemsWording) {
  struct Case {
    const char* content;
    int kind;  // 0 text, 1 short, 2 single
    const char* error;
  };
  const Case cases[] = {
      {"", 0, kInputPastEnd},
      {"  \r\n \n", 1, kInputPastEnd},
      {"abc", 1, kTypeMismatch},
      {"12abc", 2, kTypeMismatch},
      {"1.2.3", 2, kTypeMismatch},
      {"1E", 2, kTypeMismatch},
      {"-", 1, kTypeMismatch},
      {"\"x\"", 2, kTypeMismatch},
      {"1,5", 2, ""},  // the decimal comma is a separator: 1 is read, not an error
      {"32768", 1, kOverflow},
      {"-32769", 1, kOverflow},
      {"1E39", 2, kOverflow},
      {"32767", 1, ""},
  };
  for (const Case& c : cases) {
    FreeFormatInput in(c.content);
    std::string error = ErrorOf([&] {
      if (c.kind == 0) in.ReadText();
      if (c.kind == 1) in.ReadShort();
      if (c.kind == 2) in.ReadSingle();
    });
    EXPECT_EQ(error, c.error) << "content: " << c.content;
  }
}

TEST(FreeFormatInput, AByteOrderMarkIsNotPartOfTheFirstValue) {
  FreeFormatInput in("\xEF\xBB\xBF\"LIF\", 4.0267");
  EXPECT_EQ(in.ReadText(), "LIF");
  EXPECT_FLOAT_EQ(in.ReadSingle(), 4.0267f);
}

TEST(FreeFormatInput, AMissingFileIsASystemError) {
  test::TempProgramDir dir(false);
  try {
    FreeFormatInput::FromFile(dir.File("NONE.DAT"));
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("NONE.DAT"), std::string::npos);
  }
}

TEST(WriteFileWhole, ReplacesTheFileAndLeavesNoTemporaryBehind) {
  test::TempProgramDir dir(false);
  dir.Write("CHARGES.DAT", "old");
  WriteFileWhole(dir.File("CHARGES.DAT"), "new content\r\n");
  EXPECT_EQ(dir.Read("CHARGES.DAT"), "new content\r\n");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(WriteFileWhole, AFailedWriteLeavesTheDirectoryUnchanged) {
  test::TempProgramDir dir(false);
  EXPECT_THROW(WriteFileWhole(dir.File("MISSING/CHARGES.DAT"), "x"), std::system_error);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The x-ray line table: 188-byte records, element Z in record Z + 2, six little-endian
// single-precision energies in eV (ka, kb, la, lb, ma, mb) at the start of each record.
float ShippedLineEnergy(int z, int line) {
  std::ifstream in(std::string(TAVRIN_DEMO_DIR) + "/XLINE.DAT", std::ios::binary);
  in.seekg(static_cast<std::streamoff>(z + 2 - 1) * 188 + (line - 1) * 4);
  unsigned char bytes[4] = {};
  in.read(reinterpret_cast<char*>(bytes), 4);
  std::uint32_t bits =
      bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  float value = 0;
  std::memcpy(&value, &bits, 4);
  return value;
}

TEST(ShippedXLine, HoldsWellKnownLineEnergies) {
  EXPECT_EQ(std::filesystem::file_size(std::string(TAVRIN_DEMO_DIR) + "/XLINE.DAT"), 102u * 188u);
  struct Line {
    int z, line;
    float ev, tolerance;
  };
  const Line lines[] = {
      {14, 1, 1740, 3},   // Si Ka
      {26, 1, 6400, 5},   // Fe Ka
      {26, 2, 7058, 5},   // Fe Kb
      {29, 1, 8040, 5},   // Cu Ka
      {8, 1, 525, 2},     // O Ka
      {6, 1, 277, 2},     // C Ka
      {4, 1, 108.5, 1},   // Be Ka
      {79, 3, 9713, 10},  // Au La
      {79, 5, 2123, 5},   // Au Ma
      {82, 5, 2346, 5},   // Pb Ma
      {92, 5, 3171, 5},   // U Ma
  };
  for (const Line& l : lines)
    EXPECT_NEAR(ShippedLineEnergy(l.z, l.line), l.ev, l.tolerance)
        << "Z " << l.z << " line " << l.line;
  // No data is 0: hydrogen has no lines, silicon no M lines.
  EXPECT_EQ(ShippedLineEnergy(1, 1), 0.0f);
  EXPECT_EQ(ShippedLineEnergy(14, 5), 0.0f);
}

}  // namespace
}  // namespace tavrin
