// New windows keep clear of the main window's position rows, and come back where the operator
// put them; the settings live in this test process's own XDG_CONFIG_HOME (QtTestMain). The
// window helpers leave ErrorFlag alone.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include "shell/RunState.h"
#include "shell/windows/GuiMisc.h"
#include "shell/windows/WindowPlaces.h"

using namespace tavrin;

namespace {

class WindowPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("XDG_CONFIG_HOME"), nullptr);
    QSettings(QSettings::IniFormat, QSettings::UserScope, "tavrin", "tavrin").remove("windows");
    area = QGuiApplication::primaryScreen()->availableGeometry();
  }
  void TearDown() override { SetKeptClearArea(nullptr, nullptr); }
  static std::unique_ptr<QWidget> Window(int w, int h, bool fixed) {
    auto window = std::make_unique<QWidget>();
    window->setObjectName("FormTEST");
    if (fixed)
      window->setFixedSize(w, h);
    else
      window->resize(w, h);
    return window;
  }
  // The operator moves (and sizes) a shown window, then closes it.
  static void OperatorPuts(QWidget* window, QPoint at, QSize size = {}) {
    window->show();
    QApplication::processEvents();
    window->move(at);
    if (size.isValid()) window->resize(size);
    QApplication::processEvents();
    window->hide();
  }
  QRect area;
};

TEST_F(WindowPlacesTest, ANewWindowIsCentredClearOfTheRows) {
  // Rows across the middle of the screen, 40 pixels high: a centred 200 x 100 window covers
  // them and goes straight below.
  const int rowsTop = area.y() + area.height() / 2 - 20;
  SetKeptClearArea(nullptr, [&] { return QRect(area.x(), rowsTop, area.width(), 40); });
  auto window = Window(200, 100, true);
  PlaceWindow(window.get(), WindowSizing::Fixed);
  EXPECT_EQ(window->pos(), QPoint(area.x() + (area.width() - 200) / 2, rowsTop + 40));

  // Without rows to keep clear: centred.
  SetKeptClearArea(nullptr, nullptr);
  auto other = Window(200, 100, true);
  PlaceWindow(other.get(), WindowSizing::Fixed);
  EXPECT_EQ(other->pos(),
            QPoint(area.x() + (area.width() - 200) / 2, area.y() + (area.height() - 100) / 2));
}

// Placed early (the move window is made long before it is shown), a window is placed again as
// it is first shown: the rows may have moved or grown meanwhile.
TEST_F(WindowPlacesTest, ANewWindowIsPlacedAgainWhenFirstShown) {
  auto window = Window(200, 100, true);
  PlaceWindow(window.get(), WindowSizing::Fixed);
  const int rowsTop = area.y() + area.height() / 2 - 20;
  SetKeptClearArea(nullptr, [&] { return QRect(area.x(), rowsTop, area.width(), 40); });
  window->show();
  QApplication::processEvents();
  // Centred by its outer size, frame included, the frame's top edge below the rows.
  const QRect outer = window->frameGeometry();
  EXPECT_EQ(outer.topLeft(), QPoint(area.x() + (area.width() - outer.width()) / 2, rowsTop + 40));
  window->hide();
  // The program's own placing is not remembered as the operator's.
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "tavrin", "tavrin");
  EXPECT_FALSE(settings.contains("windows/FormTEST/pos"));
}

TEST_F(WindowPlacesTest, AWindowComesBackWhereTheOperatorPutIt) {
  QRect put;
  {
    auto first = Window(200, 100, true);
    PlaceWindow(first.get(), WindowSizing::Fixed);
    OperatorPuts(first.get(), area.topLeft() + QPoint(30, 40));
    put = first->geometry();
  }
  auto next = Window(200, 100, true);  // the next run's window
  PlaceWindow(next.get(), WindowSizing::Fixed);
  next->show();
  QApplication::processEvents();
  EXPECT_EQ(next->geometry(), put);
}

TEST_F(WindowPlacesTest, AResizableWindowComesBackAtItsSize) {
  QRect put;
  {
    auto first = Window(300, 200, false);
    PlaceWindow(first.get(), WindowSizing::Remembered);
    OperatorPuts(first.get(), area.topLeft() + QPoint(10, 20), QSize(350, 260));
    put = first->geometry();
  }
  EXPECT_EQ(put.size(), QSize(350, 260));
  auto next = Window(300, 200, false);
  PlaceWindow(next.get(), WindowSizing::Remembered);
  next->show();
  QApplication::processEvents();
  EXPECT_EQ(next->geometry(), put);
}

TEST_F(WindowPlacesTest, APlaceOffEveryScreenIsForgotten) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "tavrin", "tavrin");
  settings.setValue("windows/FormTEST/pos", area.topLeft() - QPoint(5000, 0));
  settings.sync();
  auto window = Window(200, 100, true);
  PlaceWindow(window.get(), WindowSizing::Fixed);
  EXPECT_EQ(window->pos(),
            QPoint(area.x() + (area.width() - 200) / 2, area.y() + (area.height() - 100) / 2));
}

}  // namespace

// The window helpers also run from focus and timer events, in the middle of a procedure that has
// yet to test ErrorFlag: they must leave a failure it recorded standing.
TEST(WindowHelpers, LeaveAFailureStanding) {
  QWidget window;
  window.resize(200, 100);
  auto* edit = new QLineEdit("text", &window);
  const std::pair<const char*, std::function<void()>> helpers[] = {
      {"MiscCenterForm", [&] { MiscCenterForm(&window); }},
      {"MiscAlwaysOnTop", [&] { MiscAlwaysOnTop(false, &window); }},
      {"MiscLoadIcon", [&] { MiscLoadIcon(&window); }},
      {"MiscSelectText", [&] { MiscSelectText(edit); }},
  };
  for (const auto& [name, helper] : helpers) {
    tavrin::Run().ErrorFlag = true;
    helper();
    EXPECT_TRUE(tavrin::Run().ErrorFlag) << name;
  }
  tavrin::Run().ErrorFlag = false;
  EXPECT_EQ(edit->selectedText(), "text");
}
