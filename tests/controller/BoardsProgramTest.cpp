// The real program on the boards variant of the demo instrument, with a fault injected through
// DCXSIM.INI.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempProgramDir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

TEST(BoardsProgram, ABoardErrorFromTheDescriptionFileEndsStartUpWithItsMessage) {
  TempProgramDir dir;
  const fs::path variant = fs::path(TAVRIN_DEMO_DIR).parent_path() / "demo-variants" / "boards";
  for (const auto& file : fs::directory_iterator(variant))
    fs::copy_file(file.path(), dir.Path() / file.path().filename(),
                  fs::copy_options::overwrite_existing);
  dir.Write("DCXSIM.INI", "[Board1]\r\nErrorCode=21\r\n");
  ProcessResult r = RunTavrin({"--program-dir", dir.Path().string()},
                              {"TAVRIN_UNATTENDED=1", "QT_QPA_PLATFORM=offscreen",
                               "TAVRIN_LOCK_FILE=" + dir.File("instance.lock"), "DISPLAY="});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("exclamation\tBrevikDCXErrorMessage (from BrevikDCXInitController)\t"
                       "Controller failed to reply\n"),
            std::string::npos)
      << r.err;
  // The error log has it too.
  EXPECT_NE(dir.Read("KALVORAN.ERR").find("Controller failed to reply"), std::string::npos);
}

}  // namespace
}  // namespace tavrin::test
