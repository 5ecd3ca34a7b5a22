// DCXSIM.INI: every key read, defaults when absent, a bad value, an unknown key or a motor that
// does not exist named with its file, section and key.

#include <gtest/gtest.h>

#include "controller/DcxSim.h"
#include "support/TempProgramDir.h"

namespace tavrin::test {
namespace {

// Motor count passed to every read; the cases below accept motors 1 to 9, reject 0 and 10 or more,
// and the reason for a missing motor names this count.
constexpr int kMotors = 9;  // the motor table's motors

// Two reads fill the same description: first with no file present, so every field keeps its
// default, then with a file that sets every key.
TEST(DcxSimFile, EveryKeyIsReadAndAMissingFileGivesHealthyBoards) {
  TempProgramDir dir(false);
  SimDescription d;
  std::string error;
  // No DCXSIM.INI has been written yet, so the read must still succeed and hand back the defaults
  // checked below.
  ASSERT_TRUE(DcxSimRead(dir.File("DCXSIM.INI"), kMotors, d, error));
  EXPECT_EQ(d.Board[0].ControllerType, 8);
  EXPECT_EQ(d.Board[0].Axes, -1);
  // The library version is held as major and minor parts; the default compares as 45, that is 4.5.
  EXPECT_EQ(d.Board[1].LibraryMajor * 10 + d.Board[1].LibraryMinor, 45);
  EXPECT_EQ(d.CrystalFlipSeconds, 1.5);

  // Written with CRLF line ends, spaces after commas, a lowercase [timing] section and key, an
  // empty list, and lines starting with ; or # that would be unknown keys if they were read, so
  // the read must cope with each of these.
  dir.Write("DCXSIM.INI",
            "[Board0]\r\nControllerType=1\r\nAxes=6\r\nModuleTypes=4, 5,4\r\n"
            "LibraryVersion=3.1\r\nDriverVersion=2.07\r\nOpenFails=0\r\nErrorCode=16\r\n"
            "[Board1]\r\nOpenFails=1\r\nErrorCodeAfter=21:0.5\r\n"
            "[Faults]\r\nMotorErrorMotors=2\r\nBlockedMotors=3,9\r\nLimitSwitchMotors=\r\n"
            "LowLimitSwitches=6:4300.5, 1:-2\r\nHighLimitSwitches=9:3\r\n"
            "MotorErrorAfter=7:0\r\nFollowingErrorAfter=3:2.5,8:1e3\r\n"
            "[timing]\r\n;OpenFail=1\r\n# Axis=2\r\ncrystalFlipSeconds=0.25\r\n"
            "[Pha]\r\nOpenFails=1\r\nErrorCode=-3\r\n[CounterTimer]\r\nErrorCode=4\r\n");
  ASSERT_TRUE(DcxSimRead(dir.File("DCXSIM.INI"), kMotors, d, error)) << error;
  EXPECT_EQ(d.Board[0].ControllerType, 1);
  EXPECT_EQ(d.Board[0].Axes, 6);
  EXPECT_EQ(d.Board[0].ModuleTypes, (std::vector<int>{4, 5, 4}));
  EXPECT_EQ(d.Board[0].LibraryMinor, 1);
  // DriverVersion=2.07 gives minor 7: the part after the point is read as a whole number, not as
  // hundredths.
  EXPECT_EQ(d.Board[0].DriverMinor, 7);
  EXPECT_EQ(d.Board[0].ErrorCode, 16);
  EXPECT_TRUE(d.Board[1].OpenFails);
  EXPECT_EQ(d.MotorErrorMotors, std::vector<int>{2});
  EXPECT_EQ(d.BlockedMotors, (std::vector<int>{3, 9}));
  // An empty value gives an empty list, not an error.
  EXPECT_TRUE(d.LimitSwitchMotors.empty());
  EXPECT_EQ(d.CrystalFlipSeconds, 0.25);
  using V = std::vector<SimMotorValue>;
  EXPECT_EQ(d.LowLimitSwitches, (V{{6, 4300.5}, {1, -2}}));
  EXPECT_EQ(d.HighLimitSwitches, (V{{9, 3}}));
  EXPECT_EQ(d.MotorErrorAfter, (V{{7, 0}}));
  // 8:1e3 gives 1000, so exponent notation is accepted in motor:value pairs.
  EXPECT_EQ(d.FollowingErrorAfter, (V{{3, 2.5}, {8, 1000}}));
  // ErrorCodeAfter=21:0.5 splits into the code and its delay in seconds; Board0, which omits the
  // key, keeps code 0.
  EXPECT_EQ(d.Board[1].ErrorCodeAfter, 21);
  EXPECT_EQ(d.Board[1].ErrorCodeAfterSeconds, 0.5);
  EXPECT_EQ(d.Board[0].ErrorCodeAfter, 0);
  EXPECT_TRUE(d.PhaOpenFails);
  EXPECT_EQ(d.PhaErrorCode, -3);
  // Only ErrorCode was set for [CounterTimer], so its OpenFails stays false.
  EXPECT_FALSE(d.CounterTimerOpenFails);
  EXPECT_EQ(d.CounterTimerErrorCode, 4);
}

// Each case writes one file and expects the read to fail with a message naming the value, key,
// section and file path, followed by an optional reason.
TEST(DcxSimFile, ABadValueIsNamedWithItsKeyAndFile) {
  TempProgramDir dir(false);
  struct Case {
    std::string file, message, why;
  };
  // why is the reason appended after the path; it is empty where the message ends at the file
  // name.
  const std::vector<Case> cases = {
      {"[Board0]\nAxes=nine\n", "Bad value \"nine\" of key Axes in section [Board0]", ""},
      {"[Board1]\nLibraryVersion=4\n", "Bad value \"4\" of key LibraryVersion in section [Board1]",
       ""},
      {"[Board0]\nOpenFails=2\n", "Bad value \"2\" of key OpenFails in section [Board0]", ""},
      {"[Board0]\nModuleTypes=4,,4\n", "Bad value \"4,,4\" of key ModuleTypes in section [Board0]",
       ""},
      {"[Faults]\nBlockedMotors=3,14\n",
       "Bad value \"3,14\" of key BlockedMotors in section [Faults]", ""},
      {"[Timing]\nCrystalFlipSeconds=-1\n",
       "Bad value \"-1\" of key CrystalFlipSeconds in section [Timing]", ""},
      // Misspelt keys and keys out of their section would leave healthy boards behind.
      {"[Board0]\nAxis=6\n", "Unknown key Axis in section [Board0]", ""},
      {"[Board1]\n;Axes=1\nOpenFail=1\n", "Unknown key OpenFail in section [Board1]", ""},
      {"[Faults]\nCrystalFlipSeconds=2\n", "Unknown key CrystalFlipSeconds in section [Faults]",
       ""},
      {"[Board2]\nAxes=6\n", "Unknown key Axes in section [Board2]", ""},
      {"Axes=6\n[Board0]\n", "Unknown key Axes in section []", ""},
      // A fault on a motor that does not exist is never simulated.
      {"[Faults]\nMotorErrorMotors=12\n",
       "Bad value \"12\" of key MotorErrorMotors in section [Faults]",
       ": there is no motor 12 (the motor table has 9)"},
      {"[Faults]\nLimitSwitchMotors=9, 10\n",
       "Bad value \"9, 10\" of key LimitSwitchMotors in section [Faults]",
       ": there is no motor 10 (the motor table has 9)"},
      // Motor and value pairs: a motor that does not exist, twice, a missing part, a value out
      // of range.
      {"[Faults]\nHighLimitSwitches=10:5\n",
       "Bad value \"10:5\" of key HighLimitSwitches in section [Faults]",
       ": there is no motor 10 (the motor table has 9)"},
      {"[Faults]\nLowLimitSwitches=6:100,6:200\n",
       "Bad value \"6:100,6:200\" of key LowLimitSwitches in section [Faults]",
       ": motor 6 is named twice"},
      {"[Faults]\nMotorErrorAfter=6\n",
       "Bad value \"6\" of key MotorErrorAfter in section [Faults]", ": each entry is motor:value"},
      {"[Faults]\nMotorErrorAfter=6:\n",
       "Bad value \"6:\" of key MotorErrorAfter in section [Faults]", ""},
      {"[Faults]\nFollowingErrorAfter=6:-1\n",
       "Bad value \"6:-1\" of key FollowingErrorAfter in section [Faults]", ""},
      {"[Faults]\nLowLimitSwitches=6:nan\n",
       "Bad value \"6:nan\" of key LowLimitSwitches in section [Faults]", ""},
      {"[Faults]\nHighLimitSwitches=0:5\n",
       "Bad value \"0:5\" of key HighLimitSwitches in section [Faults]", ""},
      {"[Board0]\nErrorCodeAfter=21\n",
       "Bad value \"21\" of key ErrorCodeAfter in section [Board0]", ": the value is code:seconds"},
      {"[Board1]\nErrorCodeAfter=-1:5\n",
       "Bad value \"-1:5\" of key ErrorCodeAfter in section [Board1]",
       ": the value is code:seconds"},
      {"[Pha]\nOpenFails=yes\n", "Bad value \"yes\" of key OpenFails in section [Pha]", ""},
      {"[CounterTimer]\nErrorCode=1.5\n",
       "Bad value \"1.5\" of key ErrorCode in section [CounterTimer]", ""},
      {"[Pha]\nErrorCodeAfter=3:1\n", "Unknown key ErrorCodeAfter in section [Pha]", ""},
  };
  // The same directory is reused, each Write replacing DCXSIM.INI before the next read.
  for (const auto& [file, message, why] : cases) {
    dir.Write("DCXSIM.INI", file);
    // A fresh description and error string for each case, so no earlier case leaves fields or text
    // behind.
    SimDescription d;
    std::string error;
    EXPECT_FALSE(DcxSimRead(dir.File("DCXSIM.INI"), kMotors, d, error)) << file;
    EXPECT_EQ(error, message + " in " + dir.File("DCXSIM.INI") + why);
  }

  // Switches that leave a motor no travel.
  dir.Write("DCXSIM.INI", "[Faults]\nLowLimitSwitches=6:500\nHighLimitSwitches=7:100,6:500\n");
  // Each key is valid alone here: motor 7 has only a high switch and passes, while motor 6 has low
  // 500 and high 500, so the check that low lies below high fails and the message names both keys.
  SimDescription d;
  std::string error;
  EXPECT_FALSE(DcxSimRead(dir.File("DCXSIM.INI"), kMotors, d, error));
  EXPECT_EQ(error,
            "Limit switches of motor 6 leave it no travel: LowLimitSwitches in section "
            "[Faults] in " +
                dir.File("DCXSIM.INI") + " is not below HighLimitSwitches");
}

}  // namespace
}  // namespace tavrin::test
