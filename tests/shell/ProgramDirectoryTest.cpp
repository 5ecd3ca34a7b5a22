// The program directory of an installed program started without one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/ProgramDirectory.h"
#include "support/TempProgramDir.h"

namespace fs = std::filesystem;

namespace tavrin {
namespace {

void Put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

class ProgramDirectory : public ::testing::Test {
 protected:
  test::TempProgramDir root{false};
  fs::path bin = root.Path() / "usr" / "bin";
  fs::path demo = root.Path() / "usr" / "share" / "tavrin" / "demo";
  fs::path home = root.Path() / "home";
  fs::path mine = home / "tavrin" / "instrument";
  std::string Find() const { return DefaultProgramDirectory(bin.string(), home.string()); }
};

TEST_F(ProgramDirectory, TheInstalledDemoIsCopiedOnceForTheUser) {
  Put(demo / "KALVORAN.INI", "[General]\n");
  Put(demo / "MOTORS.DAT", "demo motors");
  fs::create_directories(bin);
  EXPECT_EQ(Find(), mine.string());
  std::ifstream motors(mine / "MOTORS.DAT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(motors), {}), "demo motors");

  Put(mine / "MOTORS.DAT", "the user's motors");  // the user's changes stay
  EXPECT_EQ(Find(), mine.string());
  std::ifstream again(mine / "MOTORS.DAT");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "the user's motors");
  EXPECT_FALSE(fs::exists(mine.string() + ".partial"));
}

TEST_F(ProgramDirectory, AConfiguredOrUninstalledExecutableUsesItsOwnDirectory) {
  fs::create_directories(bin);
  EXPECT_EQ(Find(), bin.string());  // no installed demo
  Put(demo / "KALVORAN.INI", "[General]\n");
  Put(bin / "KALVORAN.INI", "[General]\n");  // a program directory laid out by hand
  EXPECT_EQ(Find(), bin.string());
  EXPECT_EQ(DefaultProgramDirectory(bin.string(), ""), bin.string());  // no home
  EXPECT_FALSE(fs::exists(mine));
}

}  // namespace
}  // namespace tavrin
