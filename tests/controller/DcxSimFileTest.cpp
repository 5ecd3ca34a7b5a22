// DCXSIM.INI: every key read, defaults when absent, a bad value, an unknown key or a motor that
// does not exist named with its file, section and key.

#include <gtest/gtest.h>

#include "controller/DcxSim.h"
#include "support/TempProgramDir.h"

namespace tavrin::test {
namespace {

constexpr int kMotors = 9;  // the motor table's motors

TEST(DcxSimFile, EveryKeyIsReadAndAMissingFileGivesHealthyBoards) {
  TempProgramDir dir(false);
  SimDescription d;
  std::string error;
  ASSERT_TRUE(DcxSimRead(dir.File("DCXSIM.INI"), kMotors, d, error));
  EXPECT_EQ(d.Board[0].ControllerType, 8);
  EXPECT_EQ(d.Board[0].Axes, -1);
  EXPECT_EQ(d.Board[1].LibraryMajor * 10 + d.Board[1].LibraryMinor, 45);
  EXPECT_EQ(d.CrystalFlipSeconds, 1.5);

  dir.Write("DCXSIM.INI",
            "[Board0]\r\nControllerType=1\r\nAxes=6\r\nModuleTypes=4, 5,4\r\n"
            "LibraryVersion=3.1\r\nDriverVersion=2.07\r\nOpenFails=0\r\nErrorCode=16\r\n"
            "[Board1]\r\nOpenFails=1\r\n"
            "[Faults]\r\nMotorErrorMotors=2\r\nBlockedMotors=3,9\r\nLimitSwitchMotors=\r\n"
            "[timing]\r\n;OpenFail=1\r\n# Axis=2\r\ncrystalFlipSeconds=0.25\r\n");
  ASSERT_TRUE(DcxSimRead(dir.File("DCXSIM.INI"), kMotors, d, error)) << error;
  EXPECT_EQ(d.Board[0].ControllerType, 1);
  EXPECT_EQ(d.Board[0].Axes, 6);
  EXPECT_EQ(d.Board[0].ModuleTypes, (std::vector<int>{4, 5, 4}));
  EXPECT_EQ(d.Board[0].LibraryMinor, 1);
  EXPECT_EQ(d.Board[0].DriverMinor, 7);
  EXPECT_EQ(d.Board[0].ErrorCode, 16);
  EXPECT_TRUE(d.Board[1].OpenFails);
  EXPECT_EQ(d.MotorErrorMotors, std::vector<int>{2});
  EXPECT_EQ(d.BlockedMotors, (std::vector<int>{3, 9}));
  EXPECT_TRUE(d.LimitSwitchMotors.empty());
  EXPECT_EQ(d.CrystalFlipSeconds, 0.25);
}

TEST(DcxSimFile, ABadValueIsNamedWithItsKeyAndFile) {
  TempProgramDir dir(false);
  struct Case {
    std::string file, message, why;
  };
  const std::vector<Case> cases = {
      {"[Board0]\nAxes=nine\n", "Bad value \"nine\" of key Axes in section [Board0]"},
      {"[Board1]\nLibraryVersion=4\n", "Bad value \"4\" of key LibraryVersion in section [Board1]"},
      {"[Board0]\nOpenFails=2\n", "Bad value \"2\" of key OpenFails in section [Board0]"},
      {"[Board0]\nModuleTypes=4,,4\n", "Bad value \"4,,4\" of key ModuleTypes in section [Board0]"},
      {"[Faults]\nBlockedMotors=3,14\n",
       "Bad value \"3,14\" of key BlockedMotors in section [Faults]"},
      {"[Timing]\nCrystalFlipSeconds=-1\n",
       "Bad value \"-1\" of key CrystalFlipSeconds in section [Timing]"},
      // Misspelt keys and keys out of their section would leave healthy boards behind.
      {"[Board0]\nAxis=6\n", "Unknown key Axis in section [Board0]"},
      {"[Board1]\n;Axes=1\nOpenFail=1\n", "Unknown key OpenFail in section [Board1]"},
      {"[Faults]\nCrystalFlipSeconds=2\n", "Unknown key CrystalFlipSeconds in section [Faults]"},
      {"[Board2]\nAxes=6\n", "Unknown key Axes in section [Board2]"},
      {"Axes=6\n[Board0]\n", "Unknown key Axes in section []"},
      // A fault on a motor that does not exist is never simulated.
      {"[Faults]\nMotorErrorMotors=12\n",
       "Bad value \"12\" of key MotorErrorMotors in section [Faults]",
       ": there is no motor 12 (the motor table has 9)"},
      {"[Faults]\nLimitSwitchMotors=9, 10\n",
       "Bad value \"9, 10\" of key LimitSwitchMotors in section [Faults]",
       ": there is no motor 10 (the motor table has 9)"},
  };
  for (const auto& [file, message, why] : cases) {
    dir.Write("DCXSIM.INI", file);
    SimDescription d;
    std::string error;
    EXPECT_FALSE(DcxSimRead(dir.File("DCXSIM.INI"), kMotors, d, error)) << file;
    EXPECT_EQ(error, message + " in " + dir.File("DCXSIM.INI") + why);
  }
}

}  // namespace
}  // namespace tavrin::test
