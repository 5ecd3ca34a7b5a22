/*
 * Checks the X-ray line lookup, Bragg-law peak positions, the multiple-peak calibration correction
 * and the crystal lookups against the demo instrument's data files. Each fixture test starts from
 * reset program state in a temporary program directory, with settings and tables freshly
 * initialised, while a scripted UI records every message box. For failing calls the tests check
 * both the returned failure and the shared error flag, and that exactly one box is shown, with its
 * title, style and text. One standalone test reads XLINE records from in-memory streams, so it
 * needs no fixture.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "config/Init.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "motion/Xray.h"
#include "shell/RunState.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

using namespace tavrin;
using tavrin::test::ScriptedUi;

namespace {

class XrayTest : public ::testing::Test {
 protected:
  // Every test gets the same fresh start, and no message may be shown by initialisation alone, so
  // any box seen later comes from the call under test.
  void SetUp() override {
    test::ResetProgramState();
    dir.UseAsProgramDirectory();
    InitINI();
    InitData();
    ASSERT_TRUE(ui.messages.empty());
  }
  ScriptedUi ui;
  test::TempProgramDir dir;
};

// Published line energies (keV), not the file's own numbers: a record read one element off
// gives a neighbour's energy, several per cent away.
TEST_F(XrayTest, KnownLineEnergiesComeFromTheElementsOwnRecord) {
  struct {
    const char* element;
    const char* line;
    double kev;
  } cases[] = {{"C", "ka", 0.277},   {"O", "ka", 0.5249},  {"Fe", "ka", 6.4038},
               {"Fe", "la", 0.7050}, {"Pb", "ma", 2.3455}, {"Pb", "la", 10.5515},
               {"U", "ma", 3.1708},  {"U", "mb", 3.3367}};
  for (const auto& c : cases) {
    std::string line = c.line;
    float kev = 0, lambda = 0;
    ASSERT_TRUE(XrayGetKevLambda(c.element, line, kev, lambda)) << c.element << " " << c.line;
    // A relative tolerance of 0.3 per cent is tight enough that a neighbouring element's energy,
    // several per cent away, fails.
    EXPECT_NEAR(kev, c.kev, c.kev * 0.003) << c.element << " " << c.line;
    // The wavelength in angstroms follows from the energy as 12.39854 / keV, so it is held to the
    // same relative tolerance.
    EXPECT_NEAR(lambda, 12.39854 / c.kev, 12.39854 / c.kev * 0.003) << c.element << " " << c.line;
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(XrayTest, ElementInAnyCaseAndAnEmptyLineTakesTheElementsDefault) {
  // The line is passed by reference: a blank one is replaced with the element's default, here "ma"
  // for lead.
  std::string line = " ";
  float kev = 0, lambda = 0;
  EXPECT_TRUE(XrayGetKevLambda("  pB ", line, kev, lambda));
  EXPECT_EQ(line, "ma");  // the caller sees the default line
  EXPECT_NEAR(kev, 2.3455, 0.01);
}

TEST_F(XrayTest, LookupFailuresAreReportedOnce) {
  struct {
    const char* element;
    const char* line;
    std::string message;
  } cases[] = {
      {"Xx", "ka", "Invalid element symbol"},
      {"Fe", "kz", "Invalid xray symbol"},
      {"Fe", "ma", "No x-ray data found in " + Paths().XLineFile + " for Fe ma"},  // stored 0
  };
  for (const auto& c : cases) {
    ui.messages.clear();
    std::string line = c.line;
    float kev = 1, lambda = 1;
    // The outputs start at 1 so the test does not depend on what a failed lookup leaves in them.
    EXPECT_FALSE(XrayGetKevLambda(c.element, line, kev, lambda)) << c.message;
    EXPECT_TRUE(tavrin::Run().ErrorFlag) << c.message;
    ASSERT_EQ(ui.messages.size(), 1u) << c.message;
    EXPECT_EQ(ui.messages[0].text, c.message);
    EXPECT_EQ(ui.messages[0].title, "XrayGetKevLambda");
    EXPECT_EQ(ui.messages[0].style, MB_EXCLAMATION);
  }
  // With the line file gone the failure is shown as a critical box rather than an exclamation.
  dir.Remove("XLINE.DAT");
  ui.messages.clear();
  std::string line = "ka";
  float kev, lambda;
  EXPECT_FALSE(XrayGetKevLambda("Fe", line, kev, lambda));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].style, MB_CRITICAL);
}

TEST(XlineRecords, ShortOrMissingRecordsReadAsNoData) {
  // Record z + 2 starts at byte (z + 1) * 188; place 1.5f (0x3FC00000) as ka of element 3.
  std::string file(188 * 5, '\0');
  file[4 * 188 + 2] = '\xC0';
  file[4 * 188 + 3] = '\x3F';
  std::istringstream in(file);
  // Element 3 reads record 5, which starts at (3 + 1) * 188 = 752 = 4 * 188, where the two bytes
  // were placed.
  EXPECT_EQ(ReadXlineEnergies(in, 3)[0], 1.5f);
  // Each read may leave the stream at end of file or failed, so its flags are cleared before the
  // next one.
  in.clear();
  EXPECT_EQ(ReadXlineEnergies(in, 2)[0], 0.0f);
  in.clear();
  // Element 4 starts at 5 * 188, the stream's length, so nothing can be read and the energy is 0.
  EXPECT_EQ(ReadXlineEnergies(in, 4)[0], 0.0f);  // starts at the end of the file
  std::istringstream cut(file.substr(0, 4 * 188 + 10));
  // The stream ends 10 bytes into element 3's record, and a cut record reads as no data rather
  // than as partial bytes.
  EXPECT_EQ(ReadXlineEnergies(cut, 3)[0], 0.0f);
}

TEST_F(XrayTest, PositionsFollowBraggsLawScaledToTheReferenceCrystal) {
  Tables().MotorTable[1].MotorWavelengthPerUnit = 0.0001f;
  Tables().CrystalTable[3].CrystalTwoD = 8.0f;
  // The expected 20000 matches lambda 1 scaled by the 2d of 8 set in the crystal table over the
  // given 2d of 4, then divided by 0.0001 per unit: 2 / 0.0001 = 20000. A k of 0.0001 gives about
  // 20000 / (1 - 0.0001) ≈ 20002.
  EXPECT_FLOAT_EQ(XrayCalculatePositions(0, 1, 1, 4.0f, 0.0f, 1.0f), 20000.0f);
  EXPECT_NEAR(XrayCalculatePositions(0, 1, 1, 4.0f, 0.0001f, 1.0f), 20002.0f, 0.01f);
  EXPECT_TRUE(ui.messages.empty());

  struct {
    short motor, order;
    float twoD, lambda;
    const char* message;
  } refused[] = {{0, 1, 4, 1, "No spectrometer number specified"},
                 {1, 1, 4, 0, "Lambda position is zero"},
                 {1, 0, 4, 1, "Crystal order is zero"},
                 {1, 1, 0, 1, "Crystal 2d is zero"},
                 {0, 0, 0, 0, "No spectrometer number specified"}};  // the first test wins
  for (const auto& r : refused) {
    ui.messages.clear();
    // Each refused case returns 0 and shows one line naming the first check that failed.
    EXPECT_EQ(XrayCalculatePositions(0, r.motor, r.order, r.twoD, 0, r.lambda), 0.0f);
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    ASSERT_EQ(ui.MessageLines(),
              std::vector<std::string>{std::string("XrayCalculatePositions: ") + r.message});
  }
}

// Peak positions of published lines on the demo's crystals, worked out by hand (the move
// window's test has the working): 100000 sin(theta), lambda = 2d (1 - K) sin(theta),
// lambda = 12398.42 eV angstrom / E. Si Ka 1739.78 eV, Fe Ka 6399.51 eV (2:1 means of Ka1 and
// Ka2), U Ma 3170.8 eV (Ma1); TAP 2d 25.757 K .0028, LIF 4.0267 K .0000534, PET 8.742
// K .000157.
TEST_F(XrayTest, PeakPositionsOfPublishedLines) {
  struct {
    const char* element;
    const char* line;
    const char* crystal;
    double position;
  } cases[] = {
      {"Si", "ka", "TAP", 27745.6}, {"Fe", "ka", "LIF", 48116.5}, {"U", "ma", "PET", 44735.8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    std::string line = c.line;
    float kev = 0, lambda = 0, twoD = 0, k = 0;
    std::string element, defaultLine;
    ASSERT_TRUE(XrayGetKevLambda(c.element, line, kev, lambda));
    ASSERT_TRUE(MiscGetCrystalParameters(c.crystal, twoD, k, element, defaultLine));
    // The hand-worked positions are matched to one part in ten thousand, so any error in 2d, K or
    // the energy shows up.
    EXPECT_NEAR(XrayCalculatePositions(0, 1, 1, twoD, k, lambda), c.position, c.position * 1e-4);
  }
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(XrayTest, CalibrationCorrectionAppliesOnlyWithNonZeroCoefficients) {
  const int scaler = Ini().NumberOfFixedSpecs + 1;
  const std::string crystal = Tables().ScalerTable[scaler].ScalerCrystalName[1];
  // The coefficients are a constant, a linear and a squared term in the position.
  auto& c = Tables().PeakCalibrationCoefficients[1][1][0];
  c = {10.0f, 0.0f, 0.0f};
  EXPECT_EQ(XrayCalculateActualPosition(0, 1, crystal, 20000), 20000);  // switch off
  Ini().UseMultiplePeakCalibrationOffset = true;
  // Only the constant 10 is set, so it is subtracted alone: 20000 - 10 = 19990.
  EXPECT_EQ(XrayCalculateActualPosition(0, 1, crystal, 20000), 19990);
  c = {0.0f, 0.001f, 1e-8f};
  // 0.001 * 20000 = 20 and 1e-8 * 20000 squared = 4, both subtracted.
  EXPECT_FLOAT_EQ(XrayCalculateActualPosition(0, 1, crystal, 20000), 20000 - (20 + 4));
  c = {};
  EXPECT_EQ(XrayCalculateActualPosition(0, 1, crystal, 20000), 20000);
  c = {10.0f, 0.0f, 0.0f};
  EXPECT_EQ(XrayCalculateActualPosition(0, 1, "NOSUCH", 20000), 20000);  // not on it
  // The first motor after the tunable spectrometers is a stage motor, which has no crystals to
  // correct for.
  const short stage = static_cast<short>(Ini().NumberOfTunableSpecs + 1);
  EXPECT_EQ(XrayCalculateActualPosition(0, stage, crystal, 20000), 20000);
  EXPECT_TRUE(ui.messages.empty());
}

// A calibration set past the table (six sets, 0..5) is a run-time error shown with the subscript
// text operators know, not the library's wording; the position comes back uncorrected.
TEST_F(XrayTest, ACalibrationSetPastTheTableIsASubscriptError) {
  const int scaler = Ini().NumberOfFixedSpecs + 1;
  const std::string crystal = Tables().ScalerTable[scaler].ScalerCrystalName[1];
  Ini().UseMultiplePeakCalibrationOffset = true;
  EXPECT_EQ(XrayCalculateActualPosition(6, 1, crystal, 20000), 20000);
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"XrayCalculateActualPosition: Subscript out of range"});
}

TEST_F(XrayTest, CrystalLookups) {
  ScalerEntry& s = Tables().ScalerTable[Ini().NumberOfFixedSpecs + 1];
  s.ScalerNumberOfCrystals = 3;
  s.ScalerCrystalName[1] = "PET";
  s.ScalerCrystalName[2] = "LIF";
  s.ScalerCrystalName[3] = " pet ";
  const short scaler = static_cast<short>(Ini().NumberOfFixedSpecs + 1);
  // Names match regardless of case and surrounding spaces, and a name listed twice returns its
  // later index.
  EXPECT_EQ(MiscGetCrystalIndex(scaler, "Pet"), 3);  // listed twice: the later position
  EXPECT_EQ(MiscGetCrystalIndex(scaler, "lif "), 2);
  EXPECT_EQ(MiscGetCrystalIndex(scaler, "TAP"), 0);
  EXPECT_TRUE(ui.messages.empty());
  // Scaler 0 is refused with a message, while an unknown crystal on a valid scaler just returns 0
  // silently.
  EXPECT_EQ(MiscGetCrystalIndex(0, "PET"), 0);
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"MiscGetCrystalIndex: Invalid scaler number"});

  float twoD = 0, k = 0;
  std::string element, line;
  // The crystal name is trimmed before lookup, and the crystal's default element and line come
  // back with 2d and K.
  EXPECT_TRUE(MiscGetCrystalParameters(" lif", twoD, k, element, line));
  EXPECT_FLOAT_EQ(twoD, 4.0267f);
  EXPECT_FLOAT_EQ(k, 0.0000534f);
  EXPECT_EQ(element + " " + line, "Fe ka");
  ui.messages.clear();
  EXPECT_FALSE(MiscGetCrystalParameters("NOSUCH", twoD, k, element, line));
  EXPECT_TRUE(tavrin::Run().ErrorFlag);
  EXPECT_EQ(ui.MessageLines(),
            std::vector<std::string>{"MiscGetCrystalParameters: Crystal name not found in crystal "
                                     "list from " +
                                     Paths().CrystalsFile});
}

}  // namespace
