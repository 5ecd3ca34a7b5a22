// Test main for tests that need a QApplication (run with QT_QPA_PLATFORM=offscreen).

#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  // Test discovery runs the executable without the test environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The windows remember their places per user: never in the real user's settings.
  std::string config = (std::filesystem::temp_directory_path() / "tavrin-config-XXXXXX").string();
  if (mkdtemp(config.data())) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
#ifdef TAVRIN_TEST_FONTCONFIG_FILE
  // Pictures are compared with reference images: only the pinned fonts, whatever the machine
  // has installed (read when the application first looks for a font).
  setenv("FONTCONFIG_FILE", TAVRIN_TEST_FONTCONFIG_FILE, 1);
#endif
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(config, ec);
  return result;
}
