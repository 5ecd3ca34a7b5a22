// Test main for tests that need a QApplication (run with QT_QPA_PLATFORM=offscreen).

#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>

int main(int argc, char** argv) {
  // Test discovery runs the executable without the test environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef TAVRIN_TEST_FONTCONFIG_FILE
  // Pictures are compared with reference images: only the pinned fonts, whatever the machine
  // has installed (read when the application first looks for a font).
  setenv("FONTCONFIG_FILE", TAVRIN_TEST_FONTCONFIG_FILE, 1);
#endif
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
