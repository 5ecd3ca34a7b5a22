#pragma once
// The main window: live positions, joystick mode and speed, park/reset/standby/move buttons,
// the log window and the menus; its handlers run the start-up and shut-down sequences.

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

namespace tavrin {

class LogTextEdit;
class FormSTATUSAUTO;
class ParkButtons;

class FormMAIN : public QMainWindow {
  Q_OBJECT
 public:
  FormMAIN();
  ~FormMAIN() override;

  // Load: runs once before the window is shown. Ends the program when the suite check fails.
  void Load();
  // Activate: the first call runs the whole start-up sequence; later calls do nothing.
  void Activate();
  // Close request (close box or File > Exit): true when the window may close.
  bool QueryUnload();
  // The shut-down when the program is told to end (SIGTERM, SIGHUP): the close request's steps,
  // then the end of the program, also when a step failed. Asks nothing itself; the UI services
  // must already answer by default.
  [[noreturn]] void ShutDownWithoutQuestions();

  // The steps of the start-up sequence in the order they ran (for diagnostics and tests).
  const std::vector<std::string>& StartupSteps() const { return startupSteps_; }
  // The start-up sequence, with the confirmation of the loaded positions, has finished.
  bool StartupDone() const { return startupDone_; }
  // The window's own work after a start-up step (help context, timers, fonts).
  void AfterStartupStep(const std::string& name);

  // Handlers of the timers and buttons.
  void TimerProcessTick();
  void ClickStandby();
  void ClickReset();
  void ClickParkSpectrometers();
  void ClickParkStage();
  void ClickMove();

  QTimer* TimerLogWindow() const { return timerLogWindow_; }
  QTimer* TimerPositionCount() const { return timerPositionCount_; }
  QTimer* TimerProcess() const { return timerProcess_; }
  LogTextEdit* TextLog() const { return textLog_; }
  FormSTATUSAUTO* StatusWindow();

  // The lines the log keeps however small the window is made.
  static constexpr int kLogMinimumLines = 4;

  // An interval in seconds as whole timer milliseconds.
  static int TimerMilliseconds(float seconds);

  // Loads the stage map window, hidden, unless it is loaded; run by the once-a-second refresh
  // (the stage map registers it).
  static void SetStageMapLoader(std::function<void(QWidget* main)> loader);

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void SyncOutputMenu();

  bool firstActivation_ = false;
  bool standbyFlag_ = false;
  bool startupDone_ = false;
  std::vector<std::string> startupSteps_;

  QLabel* labelCurrentPositionLabels_ = nullptr;
  QLabel* labelRealTimePositions_ = nullptr;
  QPushButton* commandStandby_ = nullptr;
  LogTextEdit* textLog_ = nullptr;
  QTimer* timerLogWindow_ = nullptr;
  QTimer* timerPositionCount_ = nullptr;
  QTimer* timerProcess_ = nullptr;
  QAction* menuDebugMode_ = nullptr;
  QAction* menuExtendedFormat_ = nullptr;
  QAction* menuSaveToDiskLog_ = nullptr;
  FormSTATUSAUTO* status_ = nullptr;
  // The park buttons follow the move state like the move window's controls.
  std::unique_ptr<ParkButtons> parkButtons_;
};

}  // namespace tavrin
