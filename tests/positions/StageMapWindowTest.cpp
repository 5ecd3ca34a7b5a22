// The stage map window on a copy of the demo: conversions, map selection, the pointer's
// coordinates, the marker, the stored positions' markers, clicks, the Faraday button and the
// window's lifecycle.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "motion/Move.h"
#include "positions/StageMap.h"
#include "positions/windows/FormSTAGEMAP.h"
#include "realtime/Demo.h"
#include "shell/RunState.h"
#include "shell/windows/FormMAIN.h"
#include "support/AccessibleNames.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

using namespace tavrin;

namespace {

class StageMapTest : public ::testing::Test {
 protected:
  static constexpr short kX = 6, kY = 7, kZ = 8;

  void SetUp() override {
    test::ResetProgramState();
    MoveTableReset();
    dir.UseAsProgramDirectory();
    IniSettings& ini = Ini();
    ini.NumberOfTunableSpecs = 5;
    ini.NumberOfStageMotors = 3;
    ini.XMotor = kX, ini.YMotor = kY, ini.ZMotor = kZ, ini.WMotor = 9;
    // Map 1 is twice as wide as high; map 2 is square and runs X from right to left.
    ini.StageBitMapCount = 2;
    ini.StageBitMapFile[1] = "HOLDER9.WMF";
    ini.StageBitMapFile[2] = "STDBLOCK.WMF";
    SetExtents(1, 0, 10000, 0, 5000);
    SetExtents(2, 10000, 0, -2000, 8000);
  }
  void TearDown() override { delete FormSTAGEMAP::Instance(); }

  static void SetExtents(int m, float xmin, float xmax, float ymin, float ymax) {
    Ini().StageBitMapXmin[m] = xmin, Ini().StageBitMapXmax[m] = xmax;
    Ini().StageBitMapYmin[m] = ymin, Ini().StageBitMapYmax[m] = ymax;
  }
  static FormSTAGEMAP* Loaded(int width = 600) {
    FormSTAGEMAP* form = FormSTAGEMAP::LoadHidden();
    form->resize(width, form->height());
    EXPECT_TRUE(form->MoveLoadStageMap());
    return form;
  }
  // Lets the event loop run until the window's picture has been drawn at size (a new size is
  // drawn on a worker thread), for at most a few seconds.
  static bool DrawnAt(FormSTAGEMAP* form, QSize size) {
    const QSize pixels = size * form->devicePixelRatioF();
    QDeadlineTimer deadline(5000);
    while (form->DrawnMap().size() != pixels && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return form->DrawnMap().size() == pixels;
  }
  template <class T>
  static T* Control(const char* name) {
    return FormSTAGEMAP::Instance()->findChild<T*>(name);
  }
  test::ScriptedUi ui;
  test::TempProgramDir dir;
};

TEST_F(StageMapTest, ConversionsTakeTheWholeInnerArea) {
  struct Case {
    short map;
    float windowX, windowY;  // in a 6000 x 3000 inner area
    float stageX, stageY;
  } cases[] = {
      {1, 3000, 1500, 5000, 2500},  // the middle is the centre of the extents
      {1, 0, 3000, 0, 0},           // bottom edge: Ymin
      {1, 6000, 0, 10000, 5000},    // top edge: Ymax
      {2, 60, 1500, 9900, 3000},    // X runs the other way: near the left edge is near 10000
  };
  for (const Case& c : cases) {
    StageMap().CurrentStageMap = c.map;
    float wx = c.windowX, wy = c.windowY, sx = 0, sy = 0;
    EXPECT_TRUE(MoveStageMapConvert(1, 6000, 3000, wx, wy, sx, sy));
    EXPECT_FLOAT_EQ(sx, c.stageX) << c.windowX << "," << c.windowY;
    EXPECT_FLOAT_EQ(sy, c.stageY) << c.windowX << "," << c.windowY;
    wx = wy = -1;
    EXPECT_TRUE(MoveStageMapConvert(2, 6000, 3000, wx, wy, sx, sy));
    EXPECT_NEAR(wx, c.windowX, 0.01);
    EXPECT_NEAR(wy, c.windowY, 0.01);
  }
  StageMap().CurrentStageMap = 1;
  EXPECT_EQ(StageMapInnerHeight(6000), 3000);
}

TEST_F(StageMapTest, LoadingFillsTheSelectorAndTakesTheMapsAspect) {
  FormSTAGEMAP* form = Loaded(600);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), "Stage Map (click to move)");
  auto* combo = Control<QComboBox>("ComboStageMap");
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "HOLDER9.WMF");
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(form->height(), 300);
  EXPECT_TRUE(form->findChild<QTimer*>("TimerStageMap")->isActive());
  EXPECT_EQ(Control<QGroupBox>("Frame1")->title(), "Stage Bit Map");
  EXPECT_EQ(Control<QPushButton>("CommandBeamOnOff")->text(), "Insert Faraday");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(StageMapTest, ChoosingAnotherMapChangesHeightPictureAndExtents) {
  FormSTAGEMAP* form = Loaded(600);
  form->grab();  // paints the first map
  const QImage first = form->DrawnMap();
  form->SelectMap(1);
  EXPECT_EQ(StageMap().CurrentStageMap, 2);
  EXPECT_EQ(form->height(), 600);
  form->grab();
  EXPECT_NE(form->DrawnMap(), first);
  EXPECT_EQ(form->DrawnMap().size(), QSize(600, 600) * form->devicePixelRatioF());
  // The pointer's coordinates use the new extents at once.
  form->PointerAt(QPointF(150, 300));
  EXPECT_EQ(Control<QLabel>("LabelX")->text(), " 7500");
  EXPECT_EQ(Control<QLabel>("LabelY")->text(), " 3000");
}

// The picture is played once per map and size: a load draws it at the window's size, and
// repaints at that size only copy the drawn image.
TEST_F(StageMapTest, TheMapIsPlayedOncePerMapAndSize) {
  FormSTAGEMAP* form = Loaded(600);
  form->grab();
  long long before = WmfPicture::PlaysStarted();
  struct Step {
    const char* what;
    std::function<void()> act;
    long long plays;
  } steps[] = {
      {"a load", [form] { EXPECT_TRUE(form->MoveLoadStageMap()); }, 1},
      {"the first paint after it", [form] { form->grab(); }, 0},
      {"another paint", [form] { form->grab(); }, 0},
      {"a new size, its paint and its drawing",
       [form] {
         form->resize(400, 200), form->grab();
         ASSERT_TRUE(DrawnAt(form, QSize(400, 200)));
       },
       1},
      {"a paint at that size", [form] { form->grab(); }, 0},
      {"another map and its paint", [form] { form->SelectMap(1), form->grab(); }, 1},
      {"the marker moved",
       [form] {
         EXPECT_TRUE(form->MoveStageMapCurrent(30, 40));
         form->grab();
       },
       0},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(WmfPicture::PlaysStarted() - before, step.plays) << step.what;
    before = WmfPicture::PlaysStarted();
  }
  EXPECT_TRUE(ui.messages.empty());
}

// A new size is drawn off the user-interface thread: the repaint shows the previous picture
// stretched and returns at once; the new drawing replaces it when it is done. A window closed
// while a drawing runs goes safely.
TEST_F(StageMapTest, ANewSizeIsDrawnOffTheInterfaceThread) {
  FormSTAGEMAP* form = Loaded(600);
  FormSTAGEMAP::Open();
  ASSERT_TRUE(DrawnAt(form, QSize(600, 300)));
  const QImage atFirstSize = form->DrawnMap();

  form->resize(300, 150);
  const QImage shown = form->grab().toImage();
  EXPECT_EQ(form->DrawnMap(), atFirstSize) << "the repaint drew the picture itself";
  EXPECT_EQ(shown.size(), QSize(300, 150) * form->devicePixelRatioF());
  ASSERT_TRUE(DrawnAt(form, QSize(300, 150)));
  // Meanwhile the previous picture was shown stretched, not a blank window: where the new
  // drawing has the map (outside the frame of controls), the repaint had it too, give or take
  // the smoothing of the stretch.
  const QImage drawn = form->DrawnMap().convertToFormat(QImage::Format_RGB32);
  const QImage seen = shown.convertToFormat(QImage::Format_RGB32);
  const QRect frame = Control<QGroupBox>("Frame1")->geometry();
  const qreal ratio = form->devicePixelRatioF();
  int mapPixels = 0, alike = 0;
  for (int y = 0; y < 150; y += 3)
    for (int x = 0; x < 300; x += 3) {
      const QPoint at(qRound(x * ratio), qRound(y * ratio));
      const QColor want = drawn.pixelColor(at), got = seen.pixelColor(at);
      if (frame.contains(x, y) || want == QColor(0xF0, 0xF0, 0xF0)) continue;
      ++mapPixels;
      alike += std::abs(want.red() - got.red()) + std::abs(want.green() - got.green()) +
                   std::abs(want.blue() - got.blue()) <
               120;
    }
  ASSERT_GT(mapPixels, 100) << "the map draws too little to tell";
  EXPECT_GT(alike, mapPixels * 3 / 4) << alike << " of " << mapPixels;

  // Two sizes asked for in quick succession: the last one is what is drawn in the end.
  form->resize(500, 250), form->grab();
  form->resize(400, 200), form->grab();
  EXPECT_TRUE(DrawnAt(form, QSize(400, 200)));

  // Closed with a drawing in flight.
  form->resize(200, 100), form->grab();
  delete form;
  EXPECT_EQ(FormSTAGEMAP::Instance(), nullptr);
  QCoreApplication::processEvents();
}

TEST_F(StageMapTest, PointerCoordinatesHaveTheSignPositionForm) {
  SetExtents(1, -4000, 6000, -1000, 4000);
  Loaded(500);  // 500 x 250
  struct {
    QPointF at;
    const char* x;
    const char* y;
  } cases[] = {{{200, 225}, " 0", "-500"}, {{50, 0}, "-3000", " 4000"}};
  for (const auto& c : cases) {
    FormSTAGEMAP::Instance()->PointerAt(c.at);
    EXPECT_EQ(Control<QLabel>("LabelX")->text(), c.x);
    EXPECT_EQ(Control<QLabel>("LabelY")->text(), c.y);
  }
}

// The window reads as a window; the map as a picture of the map file with the stage area it
// covers; the pointer's read-outs as what they are with their figures.
TEST_F(StageMapTest, AssistiveTechnologyReadsTheWindowTheMapAndThePointer) {
  FormSTAGEMAP* form = Loaded(600);
  auto read = [](QWidget* widget, QAccessible::Text text) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(text).toStdString() : std::string("<no interface>");
  };
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form)->role(), QAccessible::Window);
  EXPECT_EQ(read(form, QAccessible::Name), "Stage Map (click to move)");
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
  QAccessibleInterface* picture = nullptr;
  for (int i = 0; i < window->childCount(); ++i)
    if (window->child(i)->role() == QAccessible::Graphic) picture = window->child(i);
  ASSERT_NE(picture, nullptr) << "the map is not among the window's parts";
  EXPECT_EQ(picture->text(QAccessible::Name).toStdString(), "Stage map HOLDER9.WMF");
  EXPECT_EQ(picture->text(QAccessible::Description).toStdString(),
            "Stage X from 0 to 10000, Y from 0 to 5000");
  form->SelectMap(1);
  EXPECT_EQ(picture->text(QAccessible::Name).toStdString(), "Stage map STDBLOCK.WMF");
  EXPECT_EQ(picture->text(QAccessible::Description).toStdString(),
            "Stage X from 10000 to 0, Y from -2000 to 8000");

  EXPECT_EQ(read(Control<QLabel>("LabelX"), QAccessible::Name), "Pointer X");
  form->PointerAt(QPointF(150, 300));  // as in the test above: 7500, 3000
  EXPECT_EQ(read(Control<QLabel>("LabelX"), QAccessible::Name), "Pointer X: 7500");
  EXPECT_EQ(read(Control<QLabel>("LabelY"), QAccessible::Name), "Pointer Y: 3000");
  EXPECT_EQ(test::ControlsWithoutOwnName(*form), std::vector<std::string>{});
}

TEST_F(StageMapTest, TheTimerDrawsTheRedMarkerWhereTheStageStands) {
  FormSTAGEMAP* form = Loaded(600);
  Tables().MotorTable[kX].MotorPosition = 2500;
  Tables().MotorTable[kY].MotorPosition = 1250;
  form->TimerStageMapTick();
  EXPECT_FLOAT_EQ(StageMap().StageMapMarkerX, 150);
  EXPECT_FLOAT_EQ(StageMap().StageMapMarkerY, 225);
  const QImage shown = form->grab().toImage();
  const qreal r = 6 * form->devicePixelRatioF();  // radius: a hundredth of the width
  const QColor onCircle = shown.pixelColor(
      QPoint(qRound(150 * form->devicePixelRatioF() + r), qRound(225 * form->devicePixelRatioF())));
  EXPECT_GT(onCircle.red(), 200);
  EXPECT_LT(onCircle.green(), 80);
}

TEST_F(StageMapTest, AClickMovesXAndYUnlessAMoveIsRunning) {
  FormSTAGEMAP* form = Loaded(600);
  // The moves run on the simulated instrument.
  for (short m = kX; m <= kZ; ++m) Tables().MotorTable[m].MotorHighLimit = 80000;
  Tables().MotorTable[kZ].MotorPosition = 400;
  ASSERT_TRUE(DemoInitInterface());
  tavrin::Run().RealTimeMode = true;
  tavrin::Run().MoveRunning = true;
  form->ClickMap(QPointF(300, 150));
  EXPECT_FALSE(MoveTable().MoveFlag[kX]);
  EXPECT_TRUE(ui.messages.empty());

  tavrin::Run().MoveRunning = false;
  form->ClickMap(QPointF(300, 150));
  EXPECT_TRUE(MoveTable().MoveFlag[kX]);
  EXPECT_TRUE(MoveTable().MoveFlag[kY]);
  EXPECT_FALSE(MoveTable().MoveFlag[kZ]);
  EXPECT_FLOAT_EQ(MoveTable().MoveTarget[kX], 5000);
  EXPECT_FLOAT_EQ(MoveTable().MoveTarget[kY], 2500);
}

TEST_F(StageMapTest, FaradayButtonFollowsTheMoveControls) {
  Loaded();
  auto* button = Control<QPushButton>("CommandBeamOnOff");
  FormSTAGEMAP::Instance()->ApplyMoveEnables({.MovesAllowed = false});
  EXPECT_FALSE(button->isEnabled());
  FormSTAGEMAP::Instance()->ApplyMoveEnables({.MovesAllowed = true});
  EXPECT_TRUE(button->isEnabled());
  FormSTAGEMAP::Instance()->ShowFaradayButton("Remove Faraday", true);
  EXPECT_EQ(button->text(), "Remove Faraday");
  // With a Faraday-cup stage the button stays disabled whatever the move state.
  FormSTAGEMAP::Instance()->ShowFaradayButton("", false);
  FormSTAGEMAP::Instance()->ApplyMoveEnables({.MovesAllowed = true, .LeaveFaradayAlone = true});
  EXPECT_FALSE(button->isEnabled());
}

TEST_F(StageMapTest, FaradayCaptionsComeFromTheBeamState) {
  Loaded();
  auto* button = Control<QPushButton>("CommandBeamOnOff");
  struct {
    bool cup, beamOn;
    const char* caption;
  } cases[] = {{true, true, "Insert Faraday"},
               {true, false, "Remove Faraday"},
               {false, true, "Blank Beam"},
               {false, false, "UnBlank Beam"}};
  for (const auto& c : cases) {
    Ini().FaradayCupPresent = c.cup;
    tavrin::Run().BeamOn = c.beamOn;
    EXPECT_TRUE(MoveUpdateFaraday());
    EXPECT_EQ(button->text(), c.caption);
  }
}

// The frame of controls starts where it hides neither the map's title nor its first hole; the
// places were measured by eye on the two demo pictures drawn 600 pixels wide.
TEST_F(StageMapTest, TheFrameStartsClearOfTheTitleAndTheFirstHole) {
  struct Case {
    short map;
    QRect title, firstHole;
  } cases[] = {
      {1, QRect(165, 4, 130, 18), QRect(68, 34, 110, 60)},   // "9-hole mount holder", hole 1
      {2, QRect(230, 20, 202, 26), QRect(180, 82, 46, 70)},  // "Standard block 25", Al
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    StageMap().CurrentStageMap = c.map;
    FormSTAGEMAP* form = Loaded(600);
    const QRect frame = Control<QGroupBox>("Frame1")->geometry();
    EXPECT_TRUE(form->rect().contains(frame));
    EXPECT_FALSE(frame.intersects(c.title)) << frame.x() << "," << frame.y();
    EXPECT_FALSE(frame.intersects(c.firstHole)) << frame.x() << "," << frame.y();
    delete form;
  }
}

// "X" and "Y" stand beside the pointer's read-outs.
TEST_F(StageMapTest, ThePointerReadoutsAreLabelled) {
  Loaded(600);
  FormSTAGEMAP::Instance()->show();
  for (auto [caption, readout] :
       {std::pair{"LabelXCaption", "LabelX"}, {"LabelYCaption", "LabelY"}}) {
    auto* label = Control<QLabel>(caption);
    auto* value = Control<QLabel>(readout);
    ASSERT_NE(label, nullptr) << caption;
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QString(caption).mid(5, 1));
    EXPECT_LT(label->geometry().right(), value->geometry().left());
    EXPECT_EQ(label->geometry().center().y(), value->geometry().center().y());
  }
}

TEST_F(StageMapTest, TheFrameIsDraggedOverTheMap) {
  Loaded(600);
  auto* frame = Control<QGroupBox>("Frame1");
  const QPoint start = frame->pos();
  auto send = [frame](QEvent::Type type, QPointF at) {
    QMouseEvent e(type, at, frame->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &e);
  };
  send(QEvent::MouseButtonPress, QPointF(10, 10));
  send(QEvent::MouseMove, QPointF(110, 60));
  send(QEvent::MouseButtonRelease, QPointF(110, 60));
  EXPECT_EQ(frame->pos(), start + QPoint(100, 50));
  // The grabbed point never leaves the window.
  send(QEvent::MouseButtonPress, QPointF(10, 10));
  send(QEvent::MouseMove, QPointF(5000, 5000));
  EXPECT_LT(frame->mapToParent(QPoint(10, 10)).x(), 600);
  EXPECT_LT(frame->mapToParent(QPoint(10, 10)).y(), 300);
}

TEST_F(StageMapTest, ADamagedPictureIsReportedAndShownAsFarAsItGoes) {
  const std::string holder = dir.Read("HOLDER9.WMF");
  dir.Write("HOLDER9.WMF", holder.substr(0, holder.size() / 2));
  FormSTAGEMAP::LoadHidden();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "MoveLoadStageMap");
  EXPECT_NE(ui.messages[0].text.find("damaged"), std::string::npos);
  dir.Write("STDBLOCK.WMF", "not a picture");
  FormSTAGEMAP::Instance()->SelectMap(1);
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_NE(ui.messages[1].text.find("Windows metafile"), std::string::npos);
}

// The window is unloaded by every close and loaded again, hidden, by the next refresh; a file's
// fault is news once per run, and again only once the file has changed on disk.
TEST_F(StageMapTest, APicturesFaultIsReportedOnceUnlessTheFileChanges) {
  namespace fs = std::filesystem;
  const std::string holder = dir.Read("HOLDER9.WMF");
  dir.Write("HOLDER9.WMF", holder.substr(0, holder.size() / 2));
  dir.Write("STDBLOCK.WMF", "not a picture");
  const fs::path map1 = dir.Path() / "HOLDER9.WMF";
  auto closeAndReload = [] {
    FormSTAGEMAP::Open();
    FormSTAGEMAP::Instance()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(FormSTAGEMAP::Instance(), nullptr);
    FormSTAGEMAP::LoadHidden();
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    size_t messages;  // after the step
  } steps[] = {
      {"first load", [] { FormSTAGEMAP::LoadHidden(); }, 1},
      {"reload after a close", closeAndReload, 1},
      {"reload after another close", closeAndReload, 1},
      {"another damaged map", [] { FormSTAGEMAP::Instance()->SelectMap(1); }, 2},
      {"the first map chosen again", [] { FormSTAGEMAP::Instance()->SelectMap(0); }, 2},
      {"the other map chosen again", [] { FormSTAGEMAP::Instance()->SelectMap(1); }, 2},
      {"the first map, modified later, same size",
       [&] {
         FormSTAGEMAP::Instance()->SelectMap(0);
         fs::last_write_time(map1, fs::last_write_time(map1) + std::chrono::hours(1));
         closeAndReload();
       },
       3},
      {"the first map, cut shorter",
       [&] {
         dir.Write("HOLDER9.WMF", holder.substr(0, holder.size() / 3));
         closeAndReload();
       },
       4},
      {"reload of the unchanged file", closeAndReload, 4},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(ui.messages.size(), step.messages) << step.what;
  }
  ASSERT_EQ(ui.messages.size(), 4u);
  for (size_t i : {0, 2, 3}) {
    EXPECT_EQ(ui.messages[i].title, "MoveLoadStageMap");
    EXPECT_NE(ui.messages[i].text.find("damaged"), std::string::npos) << i;
    EXPECT_NE(ui.messages[i].text.find("shown as far as it could be read"), std::string::npos);
  }
  EXPECT_NE(ui.messages[1].text.find("Windows metafile"), std::string::npos);
}

// The conversions use the inner area, so the inner area takes the map's proportions, also once
// the window has been shown and has a frame.
TEST_F(StageMapTest, TheInnerAreaTakesTheMapsProportionsHoweverTheMapIsLoaded) {
  FormSTAGEMAP* form = Loaded(600);
  EXPECT_EQ(form->height(), 300);  // map 1: 10000 x 5000
  FormSTAGEMAP::Open();
  ASSERT_GT(form->frameGeometry().height(), form->height()) << "no frame to squash the map";
  struct {
    int index;
    int width, height;
  } cases[] = {
      {1, 600, 600},  // map 2: |0 - 10000| x |8000 - -2000|
      {0, 600, 300},
      {0, 450, 225},
  };
  for (const auto& c : cases) {
    form->resize(c.width, form->height());
    form->SelectMap(c.index);
    EXPECT_EQ(form->size(), QSize(c.width, c.height)) << "map " << c.index + 1;
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
}

// A map of a few hundred bytes that asks for a 4096 x 4096 bitmap (a run-length-compressed
// pattern brush, laid in before the drawing) stops at it and says so once, not at every redraw.
TEST_F(StageMapTest, APictureTooLargeToShowIsReportedOnce) {
  std::string holder = dir.Read("HOLDER9.WMF");
  std::string record;
  auto put = [&record](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) record.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(3 + 2 + (40 + 8 + 2) / 2, 4), put(0x0142, 2), put(5, 2), put(0, 2);  // pattern brush
  put(40, 4), put(4096, 4), put(4096, 4), put(1, 2), put(8, 2), put(1, 4), put(2, 4);  // RLE8
  put(0, 4), put(0, 4), put(2, 4), put(0, 4), put(0, 4), put(0xFFFFFF, 4);
  record += std::string("\0\1", 2);  // end of bitmap
  holder.insert(22 + 18, record);    // after the two headers
  dir.Write("HOLDER9.WMF", holder);
  FormSTAGEMAP::LoadHidden();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].title, "MoveLoadStageMap");
  EXPECT_NE(ui.messages[0].text.find("HOLDER9.WMF is too large or complex to show"),
            std::string::npos)
      << ui.messages[0].text;
  FormSTAGEMAP* form = FormSTAGEMAP::Instance();
  form->show();
  form->resize(300, 300);
  form->repaint();
  form->resize(200, 200);
  form->repaint();
  EXPECT_EQ(ui.messages.size(), 1u);
}

// On the demo: start-up, then the main window's refresh loads the map hidden; closing unloads
// it and the next refresh loads it again with the map last chosen.
TEST_F(StageMapTest, MainWindowRefreshLoadsTheMapHidden) {
  FormSTAGEMAP::Install();
  {
    FormMAIN main;
    main.Activate();
    ASSERT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
    ASSERT_EQ(FormSTAGEMAP::Instance(), nullptr);
    main.TimerProcessTick();
    FormSTAGEMAP* form = FormSTAGEMAP::Instance();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->findChild<QComboBox*>("ComboStageMap")->count(), 3);
    form->SelectMap(2);

    FormSTAGEMAP::Open();
    EXPECT_TRUE(form->isVisible());
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FormSTAGEMAP::Instance(), nullptr);

    main.TimerProcessTick();
    ASSERT_NE(FormSTAGEMAP::Instance(), nullptr);
    EXPECT_EQ(FormSTAGEMAP::Instance()->findChild<QComboBox*>("ComboStageMap")->currentIndex(), 2);
    EXPECT_EQ(StageMap().CurrentStageMap, 3);
  }
  // The window belongs to the main window and goes with it.
  EXPECT_EQ(FormSTAGEMAP::Instance(), nullptr);
  FormMAIN::SetStageMapLoader(nullptr);
}

// The position list as the map sees it: a sample with positions, and the Go rows asked for.
struct ListedSample : StoredPositionsPort {
  ListedSample() { RegisterStoredPositions(this); }
  ~ListedSample() override { UnregisterStoredPositions(this); }
  std::string ShownSampleName() const override { return name; }
  const std::vector<std::pair<short, PositionRecord>>& ShownPositions() const override {
    return positions;
  }
  void GoToShownPosition(int gridRow) override { wentTo.push_back(gridRow); }
  // Grid rows 1 to 5; map 1 is 0..10000 x 0..5000, map 2 10000..0 x -2000..8000.
  std::vector<std::pair<short, PositionRecord>> positions = {
      {1, {2500, 1250}}, {2, {10000, 5000}}, {5, {10000.5f, 2000}},
      {7, {7500, -1}},   {9, {5000, 4000}},
  };
  std::string name = "Test sample";
  std::vector<int> wentTo;
};

// Answers questions as ScriptedUi does, after letting something happen while one is open.
struct AskingUi : test::ScriptedUi {
  std::function<void()> whileAsking;
  int MsgBox(const std::string& text, int style, const std::string& title) override {
    if (whileAsking) whileAsking();
    return ScriptedUi::MsgBox(text, style, title);
  }
};

bool IsMarkerBlue(QColor c) {
  return c.blue() > 180 && c.red() < 60 && c.green() < 120;
}

// The pixel at window point (x, y) as shown, and as the picture alone has it.
QColor Shown(FormSTAGEMAP* form, int x, int y) {
  const qreal ratio = form->devicePixelRatioF();
  return form->grab().toImage().pixelColor(QPoint(qRound(x * ratio), qRound(y * ratio)));
}
QColor Picture(FormSTAGEMAP* form, int x, int y) {
  const qreal ratio = form->devicePixelRatioF();
  return form->DrawnMap().pixelColor(QPoint(qRound(x * ratio), qRound(y * ratio)));
}

// Expected window points, by hand: x = width (X - Xmin) / (Xmax - Xmin),
// y = height - height (Y - Ymin) / (Ymax - Ymin).
TEST_F(StageMapTest, StoredPositionsAreMarkedWhereTheConversionPutsThemOnEachMap) {
  ListedSample listed;
  FormSTAGEMAP* form = Loaded(600);
  struct Marker {
    int gridRow;
    short posOrder;
    float x, y;
  };
  struct Case {
    int mapIndex;
    int width, height;
    std::vector<Marker> markers;
  } cases[] = {
      // 600 x 300: (10000.5, 2000) and (7500, -1) lie outside; (10000, 5000) on the corner.
      {0, 600, 300, {{1, 1, 150, 225}, {2, 2, 600, 0}, {5, 9, 300, 60}}},
      // 600 x 600, X running right to left: (7500, -1) now lies inside.
      {1, 600, 600, {{1, 1, 450, 405}, {2, 2, 0, 180}, {4, 7, 150, 480.06f}, {5, 9, 300, 240}}},
  };
  for (const Case& c : cases) {
    form->SelectMap(c.mapIndex);
    ASSERT_EQ(form->size(), QSize(c.width, c.height));
    // Repaints place the markers: a failure's flag, not yet tested by its caller, stays.
    tavrin::Run().ErrorFlag = true;
    const std::vector<StageMapMarker> markers = StageMapMarkers(c.width, c.height);
    EXPECT_TRUE(tavrin::Run().ErrorFlag);
    ASSERT_EQ(markers.size(), c.markers.size()) << "map " << c.mapIndex + 1;
    for (std::size_t i = 0; i < markers.size(); ++i) {
      EXPECT_EQ(markers[i].GridRow, c.markers[i].gridRow);
      EXPECT_EQ(markers[i].PosOrder, c.markers[i].posOrder);
      EXPECT_NEAR(markers[i].X, c.markers[i].x, 0.01) << "grid row " << markers[i].GridRow;
      EXPECT_NEAR(markers[i].Y, c.markers[i].y, 0.01) << "grid row " << markers[i].GridRow;
    }
  }
  // Drawn where they are, and only there: on map 1 at (150, 225), which map 2 leaves to the
  // picture; on map 2 at (450, 405).
  form->SelectMap(0);
  EXPECT_TRUE(IsMarkerBlue(Shown(form, 150, 225))) << Shown(form, 150, 225).name().toStdString();
  form->SelectMap(1);
  EXPECT_TRUE(IsMarkerBlue(Shown(form, 450, 405))) << Shown(form, 450, 405).name().toStdString();
  EXPECT_EQ(Shown(form, 150, 225), Picture(form, 150, 225));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(StageMapTest, AClickHitsTheNearestMarkerWithinAFewPixels) {
  const std::vector<StageMapMarker> markers = {
      {1, 1, 100, 100}, {2, 2, 108, 100}, {3, 3, 108, 100}};
  struct Case {
    float x, y;
    int gridRow;  // 0: none hit
  } cases[] = {
      {100, 100, 1},   {106, 100, 2},  // nearer the second
      {104, 100, 1},                   // half-way: the first in grid order
      {108, 100, 2},                   // two on one spot: the first in grid order
      {94, 100, 1},    {100, 106, 1},  // just within reach
      {93.9f, 100, 0}, {100, 93.9f, 0}, {114.1f, 100, 0},
  };
  for (const Case& c : cases) {
    const std::optional<StageMapMarker> hit = StageMapMarkerAt(markers, c.x, c.y);
    EXPECT_EQ(hit ? hit->GridRow : 0, c.gridRow) << c.x << "," << c.y;
  }
  EXPECT_FALSE(StageMapMarkerAt({}, 100, 100));
}

TEST_F(StageMapTest, AClickOnAMarkerAsksThenGoesThroughTheList) {
  ListedSample listed;
  FormSTAGEMAP* form = Loaded(600);  // markers at (150, 225), (600, 0), (300, 60)
  ui.answers = {IDNO, IDYES, IDYES};
  form->ClickMap(QPointF(153, 221));  // 5 pixels off
  form->ClickMap(QPointF(150, 225));
  form->ClickMap(QPointF(306, 60));
  EXPECT_EQ(listed.wentTo, (std::vector<int>{1, 5}));
  EXPECT_EQ(ui.MessageLines(),
            (std::vector<std::string>{"MoveStageMapGoToMarker: Go to position 1 of Test sample?",
                                      "MoveStageMapGoToMarker: Go to position 1 of Test sample?",
                                      "MoveStageMapGoToMarker: Go to position 9 of Test sample?"}));
  EXPECT_EQ(ui.messages[0].style, MB_YESNO | MB_QUESTION);

  // Without X and Y stage motors the list's Go is disabled, and a marker goes nowhere either.
  Ini().NumberOfStageMotors = 1;
  form->ClickMap(QPointF(150, 225));
  EXPECT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(listed.wentTo.size(), 2u);
  Ini().NumberOfStageMotors = 3;

  // Elsewhere the click moves the stage there, as without markers.
  for (short m = kX; m <= kZ; ++m) Tables().MotorTable[m].MotorHighLimit = 80000;
  ASSERT_TRUE(DemoInitInterface());
  tavrin::Run().RealTimeMode = true;
  form->ClickMap(QPointF(156.5, 225));  // 6.5 pixels off
  EXPECT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(listed.wentTo.size(), 2u);
  EXPECT_TRUE(MoveTable().MoveFlag[kX]);
  EXPECT_NEAR(MoveTable().MoveTarget[kX], 2608.33, 0.01);
  EXPECT_NEAR(MoveTable().MoveTarget[kY], 1250, 0.01);
}

// The list may change while the operator reads the question; the answer then moves nothing.
TEST_F(StageMapTest, AMarkerWhoseSampleChangedDuringTheQuestionGoesNowhere) {
  FormSTAGEMAP* form = Loaded(600);  // grid row 1, position 1, at (150, 225)
  struct Case {
    const char* what;
    std::function<void(ListedSample&)> change;
    bool goes;
  } cases[] = {
      {"nothing", [](ListedSample&) {}, true},
      {"another sample shown", [](ListedSample& l) { l.name = "Other sample"; }, false},
      {"the positions renumbered", [](ListedSample& l) { l.positions[0].first = 4; }, false},
      {"no positions", [](ListedSample& l) { l.positions.clear(); }, false},
      {"the list closed", [](ListedSample& l) { UnregisterStoredPositions(&l); }, false},
  };
  for (const Case& c : cases) {
    ListedSample listed;
    AskingUi asking;
    asking.answers = {IDYES};
    asking.whileAsking = [&] { c.change(listed); };
    form->ClickMap(QPointF(150, 225));
    EXPECT_EQ(asking.messages.size(), 1u) << c.what;
    EXPECT_EQ(listed.wentTo, c.goes ? std::vector<int>{1} : std::vector<int>{}) << c.what;
  }
  SetUi(&ui);
}

// The check box hides the markers and their clicks; its state lasts while the program runs, not
// beyond.
TEST_F(StageMapTest, TheCheckBoxTurnsTheMarkersOffForTheRun) {
  ListedSample listed;
  FormSTAGEMAP* form = Loaded(600);
  auto* check = Control<QCheckBox>("CheckStoredPositions");
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->accessibleName().isEmpty());
  EXPECT_TRUE(check->isChecked());
  ASSERT_TRUE(IsMarkerBlue(Shown(form, 150, 225)));

  check->click();
  EXPECT_FALSE(check->isChecked());
  EXPECT_TRUE(StageMapMarkers(600, 300).empty());
  EXPECT_EQ(Shown(form, 150, 225), Picture(form, 150, 225));
  tavrin::Run().MoveRunning = true;  // so that a click that misses every marker does nothing
  form->ClickMap(QPointF(150, 225));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(listed.wentTo.empty());
  tavrin::Run().MoveRunning = false;

  delete form;
  form = Loaded(600);
  EXPECT_FALSE(Control<QCheckBox>("CheckStoredPositions")->isChecked());
  EXPECT_EQ(Shown(form, 150, 225), Picture(form, 150, 225));

  delete form;
  test::ResetProgramState();
  SetUp();
  Loaded(600);
  EXPECT_TRUE(Control<QCheckBox>("CheckStoredPositions")->isChecked());
}

}  // namespace
