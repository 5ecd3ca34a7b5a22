// The real-time layer inside the main window on the bundled demo instrument: start-up runs the
// interface start-up and the default state, the position rows follow the simulated motors, and
// shut-down closes the interface.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <ctime>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "realtime/Demo.h"
#include "realtime/RealTime.h"
#include "shell/IO.h"
#include "shell/RunState.h"
#include "shell/windows/FormMAIN.h"
#include "shell/windows/FormSTATUSAUTO.h"
#include "shell/windows/QtUiServices.h"
#include "support/ScriptedUi.h"
#include "support/TempProgramDir.h"

namespace tavrin::test {
namespace {

class MainWindowRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    Location().ExecutableDir = dir.Path().string();
    Location().ExecutableName = "tavrin";
  }
  ScriptedUi ui;
  TempProgramDir dir;
};

TEST_F(MainWindowRows, DemoStartsTheInterfaceShowsLiveRowsAndClosesTheInterface) {
  FormMAIN form;
  form.Activate();
  ASSERT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
  EXPECT_TRUE(Demo().DemoInitialized);
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 1));  // default state: cup in
  EXPECT_FALSE(tavrin::Run().BeamOn);
  EXPECT_FALSE(form.StatusWindow()->isVisible());  // shown during start-up, hidden after it
  EXPECT_EQ(form.StatusWindow()->Label1()->text(), "Setting default instrument state...");

  auto* names = form.findChild<QLabel*>("LabelCurrentPositionLabels");
  auto* positions = form.findChild<QLabel*>("LabelRealTimePositions");
  ASSERT_NE(names, nullptr);
  ASSERT_NE(positions, nullptr);

  // Spectrometer 1 of the demo spans 17000 .. 83000 and starts in the middle of its travel
  // (no remembered positions yet): one step of 528 per position read.
  float target = 20000;
  ASSERT_TRUE(RealTimeMoveMotor(1, target));
  RealTimeTimerPositionCount();
  EXPECT_EQ(names->text().toStdString(),
            "     Sp1     Sp2     Sp3     Sp4     Sp5       X       Y       Z");
  EXPECT_EQ(positions->text().toStdString().substr(0, 16), " 49472.0 50000.0");
  RealTimeTimerPositionCount();
  EXPECT_EQ(positions->text().toStdString().substr(0, 8), " 48944.0");
  EXPECT_EQ(positions->text().size(), 64);
  EXPECT_EQ(form.findChild<QLabel*>("LabelCurrentCountLabels")->text().toStdString(),
            " Faraday     Sp1     Sp2     Sp3     Sp4     Sp5");

  ui.answers = {IDYES};
  EXPECT_TRUE(form.QueryUnload());
  EXPECT_FALSE(Demo().DemoInitialized);
  EXPECT_NE(Log().LogBuffer.find("Demonstration Interface Closed"), std::string::npos);
  EXPECT_TRUE(RealtimeProcessFlagsGet(1, 1));  // DefaultBlankBeamFlag: cup in at exit
}

TEST_F(MainWindowRows, CancelDuringTheInterfaceStartUpEndsTheProgram) {
  FormMAIN form;
  ui.onEvents = [&form] {
    // The operator presses Cancel while the status window says the interface is starting.
    if (tavrin::Run().RealTimeMode && form.StatusWindow()->isVisible())
      form.StatusWindow()->Command1()->click();
  };
  EXPECT_THROW(form.Activate(), ProgramEnded);
  ui.onEvents = nullptr;
  EXPECT_EQ(form.StartupSteps().back(), "RealTimeInitInterface");
  EXPECT_FALSE(Demo().DemoInitialized);
  EXPECT_FALSE(form.StatusWindow()->isVisible());
  EXPECT_FALSE(form.TimerPositionCount()->isActive());
  EXPECT_TRUE(ui.messages.empty());
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TEST_F(MainWindowRows, PositionTimerRunsInsideAFaradayWaitThatCostsNoProcessor) {
  FormMAIN form;
  form.Activate();
  ASSERT_TRUE(ui.messages.empty()) << ui.MessageLines().front();
  ASSERT_TRUE(form.TimerPositionCount()->isActive());
  float target = 80000;
  ASSERT_TRUE(RealTimeMoveMotor(1, target));
  const float before = Tables().MotorTable[1].MotorPosition;

  // The desktop's event loop from here on, as in the program.
  QtUiServices desktop(true);
  SetUi(&desktop);
  Ini().FaradayWaitOutTime = 1.5f;
  const double cpuBefore = ProcessCpuSeconds();
  EXPECT_TRUE(RealTimeFaraday(FaradayMode::Remove));  // a button handler's wait
  const double cpuUsed = ProcessCpuSeconds() - cpuBefore;
  SetUi(&ui);

  EXPECT_FALSE(tavrin::Run().ErrorFlag);
  EXPECT_TRUE(tavrin::Run().BeamOn);
  // The 200 ms position timer ran during the wait: the spectrometer took its steps of 528.
  EXPECT_GE(Tables().MotorTable[1].MotorPosition - before, 528.0f);
  EXPECT_LT(cpuUsed, 0.5);  // a busy loop would burn the whole 1.5 s
}

}  // namespace
}  // namespace tavrin::test
