// The motor map TANGO.INI: what it names, its defaults, and every refusal naming file, section
// and key.

#include <gtest/gtest.h>

#include "support/TempProgramDir.h"
#include "tango/TangoMap.h"

namespace tavrin::test {
namespace {

// Builds a motor map with a [Server] section (direct host, Database=0) and one [MotorN] section
// per motor naming device lab/motor/N; Motors(2) gives lab/motor/1 and lab/motor/2, which fully
// covers a motor table of 2, so each case below appends a section or key that provokes one
// refusal.
std::string Motors(int count) {
  std::string text = "[Server]\r\nHost=127.0.0.1:10000\r\nDatabase=0\r\n";
  for (int m = 1; m <= count; ++m)
    text += "[Motor" + std::to_string(m) + "]\r\nDevice=lab/motor/" + std::to_string(m) + "\r\n";
  return text;
}

// Reads a map for a motor table of 2 where motor 1 takes every default and motor 2 overrides
// names, scale and jog, then checks how a device name is completed for the server.
TEST(TangoMap, DefaultsFollowTheMotorConventionAndNamesReachTheServer) {
  TempProgramDir dir(false);
  TangoMap map;
  std::string error;
  // Motor 2 gives Scale a negative value and LimitSwitches an empty value, and Faraday gives both
  // Device and Output; FilamentStandby is left out to show an absent section reads as an empty
  // device.
  dir.Write("TANGO.INI", Motors(1) +
                             "[Motor2]\r\nDevice=lab/motor/x\r\nPosition=Pos\r\nScale=-2.5\r\n"
                             "Jog=JogVelocity\r\nLimitSwitches=\r\n[Faraday]\r\n"
                             "Device=lab/io/1\r\nOutput=Cup\r\n");
  // The 2 is the motor table's size: the map must name a device for motors 1 and 2 and no more.
  ASSERT_TRUE(TangoMapRead(dir.File("TANGO.INI"), 2, map, error)) << error;
  // The file has no TimeoutMs key, so the default of 300 ms applies.
  EXPECT_EQ(map.TimeoutMs, 300);
  EXPECT_FALSE(map.Database);
  const TangoMotorMap& m1 = map.Motors[1];
  EXPECT_EQ(m1.Position, "Position");
  EXPECT_EQ(m1.State, "State");
  EXPECT_EQ(m1.Stop, "Stop");
  EXPECT_EQ(m1.LimitSwitches, "Limit_switches");
  EXPECT_EQ(m1.Velocity, "Velocity");
  EXPECT_EQ(m1.Acceleration, "Acceleration");
  EXPECT_EQ(m1.Scale, 1.0);
  EXPECT_EQ(m1.Jog, "");  // velocity mode not present
  EXPECT_EQ(m1.SetPosition, "");
  const TangoMotorMap& m2 = map.Motors[2];
  EXPECT_EQ(m2.Position, "Pos");
  EXPECT_EQ(m2.Scale, -2.5);
  EXPECT_EQ(m2.Jog, "JogVelocity");
  EXPECT_EQ(m2.LimitSwitches, "");  // left empty: the device has none
  EXPECT_EQ(map.Faraday.Device, "lab/io/1");
  EXPECT_EQ(map.FilamentStandby.Device, "");  // not present
  // With Database=0 the name gets the host prefix and a "#dbase=no" suffix, with Database on only
  // the prefix, and with no host the bare domain/family/member name.
  EXPECT_EQ(map.FullName(m2.Device), "tango://127.0.0.1:10000/lab/motor/x#dbase=no");
  map.Database = true;
  EXPECT_EQ(map.FullName(m2.Device), "tango://127.0.0.1:10000/lab/motor/x");
  map.Host.clear();
  EXPECT_EQ(map.FullName(m2.Device), "lab/motor/x");
}

TEST(TangoMap, RefusesWhatWouldDriveTheWrongDeviceNamingFileSectionAndKey) {
  TempProgramDir dir(false);
  const std::string file = dir.File("TANGO.INI");
  // Some texts hold more than one fault (the first has both a repeated [Motor1] and the misspelt
  // key Positon), so the expected message also fixes which fault is reported.
  struct Case {
    std::string text;
    std::string message;  // the whole message, with FILE for the path
  } cases[] = {
      {Motors(2) + "[Motor1]\r\nPositon=P\r\n", "Section [Motor1] appears twice in FILE"},
      {Motors(2) + "[Motor3]\r\nDevice=lab/motor/3\r\n",
       "Section [Motor3] in FILE names motor 3, but the motor table has 2"},
      {Motors(1) + "[Motor2]\r\nPositon=P\r\nDevice=a/b/c\r\n",
       "Unknown key Positon in section [Motor2] in FILE"},
      {Motors(1), "Motor 2 has no device: key Device in section [Motor2] in FILE is missing"},
      {Motors(1) + "[Motor2]\r\nDevice=LAB/motor/1\r\n",
       "Key Device in section [Motor2] in FILE names device LAB/motor/1, which motor 1 uses "
       "already"},
      {Motors(1) + "[Motor2]\r\nDevice=lab/motor\r\n",
       "Bad value \"lab/motor\" of key Device in section [Motor2] in FILE: a device name "
       "domain/family/member"},
      {Motors(1) + "[Motor2]\r\nDevice=a/b/c\r\nStop=\r\n",
       "Bad value \"\" of key Stop in section [Motor2] in FILE: a name of letters, digits and "
       "\"_\""},
      {Motors(1) + "[Motor2]\r\nDevice=a/b/c\r\nJog=Jog It\r\n",
       "Bad value \"Jog It\" of key Jog in section [Motor2] in FILE: a name of letters, digits "
       "and \"_\", or nothing"},
      {Motors(1) + "[Motor2]\r\nDevice=a/b/c\r\nScale=0\r\n",
       "Bad value \"0\" of key Scale in section [Motor2] in FILE: a number other than 0"},
      {Motors(2) + "[Faraday]\r\nDevice=a/b/c\r\n",
       "Section [Faraday] in FILE needs both Device and Output, or neither"},
      {Motors(2) + "[Beam]\r\nDevice=a/b/c\r\n", "Unknown key Device in section [Beam] in FILE"},
      {"Host=x:1\r\n" + Motors(2), "Key Host before the first section in FILE"},
      {"[Server]\r\nHost=somewhere\r\n[Motor1]\r\nDevice=a/b/1\r\n[Motor2]\r\nDevice=a/b/2\r\n",
       "Bad value \"somewhere\" of key Host in section [Server] in FILE: host:port, or nothing "
       "for the database of TANGO_HOST"},
      {"[Server]\r\nDatabase=0\r\n[Motor1]\r\nDevice=a/b/1\r\n[Motor2]\r\nDevice=a/b/2\r\n",
       "Key Database in section [Server] in FILE is 0, which needs the server's Host "
       "(host:port)"},
      {Motors(2) + "[Server]\r\nTimeoutMs=100\r\n", "Section [Server] appears twice in FILE"},
      {"[Server]\r\nTimeoutMs=5\r\n[Motor1]\r\nDevice=a/b/1\r\n[Motor2]\r\nDevice=a/b/2\r\n",
       "Bad value \"5\" of key TimeoutMs in section [Server] in FILE: whole milliseconds from 10 "
       "to 10000"},
      {"", "The motor map FILE is missing or holds no key"},
  };
  // Each case overwrites the same file and reads into a fresh map and error, so nothing carries
  // over from the case before; the read must fail with exactly the expected message.
  for (const Case& c : cases) {
    dir.Write("TANGO.INI", c.text);
    TangoMap map;
    std::string error;
    EXPECT_FALSE(TangoMapRead(file, 2, map, error)) << c.text;
    std::string want = c.message;
    // Every expected message holds FILE exactly once; it stands for the full path that the error
    // names.
    want.replace(want.find("FILE"), 4, file);
    EXPECT_EQ(error, want) << c.text;
  }
}

}  // namespace
}  // namespace tavrin::test
