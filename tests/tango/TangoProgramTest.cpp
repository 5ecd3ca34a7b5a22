// The configuration check of the real program on demo-variants/tango: it says which interface
// start-up would drive and refuses a bad motor map as start-up does.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempProgramDir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// Copies each file of demo-variants/tango, which lies beside the demo directory, over the
// directory's own copies, so the result is the demo with the variant's files, TANGO.INI among
// them.
void CopyTangoVariant(const TempProgramDir& dir) {
  const fs::path variant = fs::path(TAVRIN_DEMO_DIR).parent_path() / "demo-variants" / "tango";
  for (const auto& file : fs::directory_iterator(variant))
    fs::copy_file(file.path(), dir.Path() / file.path().filename(),
                  fs::copy_options::overwrite_existing);
}

// Environment for an unattended start with no display: Qt's offscreen platform, an empty DISPLAY
// and an instance lock file kept inside the temporary directory.
std::vector<std::string> Unattended(const TempProgramDir& dir) {
  return {"TAVRIN_UNATTENDED=1", "QT_QPA_PLATFORM=offscreen",
          "TAVRIN_LOCK_FILE=" + dir.File("instance.lock"), "DISPLAY="};
}

TEST(TangoProgram, TheCheckSaysTangoIsDrivenAndRefusesABadMapAsStartUpDoes) {
  TempProgramDir dir;
  // The fresh demo copy has no TANGO.INI, so the check reports the demonstration interface.
  ProcessResult demo = RunTavrin({"--check-config", "--program-dir", dir.Path().string()});
  EXPECT_EQ(demo.exitCode, 0) << demo.out << demo.err;
  EXPECT_NE(demo.out.find("Instrument interface: Demonstration"), std::string::npos) << demo.out;

  CopyTangoVariant(dir);
  ProcessResult ok = RunTavrin({"--check-config", "--program-dir", dir.Path().string()});
  EXPECT_EQ(ok.exitCode, 0) << ok.out << ok.err;
  EXPECT_NE(ok.out.find("TANGO.INI: 8 motors on 127.0.0.1:10000, time-out 300 ms"),
            std::string::npos)
      << ok.out;
  EXPECT_NE(ok.out.find("Instrument interface: TANGO control system"), std::string::npos) << ok.out;

  // The variant's map already holds eight motors, so appending [Motor8] repeats a section, and the
  // check and the start alike must refuse it with the same message.
  std::string map = dir.Read("TANGO.INI");
  map += "[Motor8]\r\nDevice=sim/motor/8\r\n";
  dir.Write("TANGO.INI", map);
  const std::string message = "Section [Motor8] appears twice in " + dir.File("TANGO.INI");
  ProcessResult check = RunTavrin({"--check-config", "--program-dir", dir.Path().string()});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.out.find(message), std::string::npos) << check.out;
  // Unattended, the message goes to standard error as its style, the title and the text, separated
  // by tabs.
  ProcessResult start = RunTavrin({"--program-dir", dir.Path().string()}, Unattended(dir));
  EXPECT_EQ(start.exitCode, 1);
  EXPECT_NE(start.err.find("exclamation\tTangoCheckConfiguration\t" + message), std::string::npos)
      << start.err;
}

}  // namespace
}  // namespace tavrin::test
