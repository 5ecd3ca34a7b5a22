#include "shell/windows/FormMAIN.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

#include "config/Init.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "joystick/JoyForm.h"
#include "joystick/JoystickPort.h"
#include "joystick/Startup.h"
#include "motion/Move.h"
#include "motion/Recalb.h"
#include "motion/windows/FormMOVE.h"
#include "positions/Transaction.h"
#include "realtime/PositionDisplay.h"
#include "realtime/RealTime.h"
#include "realtime/RealTimeState.h"
#include "shell/Dialogs.h"
#include "shell/IO.h"
#include "shell/Procedure.h"
#include "shell/StatusPort.h"
#include "shell/UiServices.h"
#include "shell/windows/Accessibility.h"
#include "shell/windows/FormABOUT.h"
#include "shell/windows/FormSTATUSAUTO.h"
#include "shell/windows/GuiMisc.h"
#include "shell/windows/LogTextEdit.h"
#include "shell/windows/WindowPlaces.h"

namespace tavrin {

namespace {

FormMAIN* mainWindow = nullptr;

// The status window is created the first time a caller needs it, so that its Load step sees
// the configuration.
class LazyStatus : public StatusPort {
 public:
  void ShowStatus() override { mainWindow->StatusWindow()->ShowStatus(); }
  void HideStatus() override { mainWindow->StatusWindow()->HideStatus(); }
  void SetStatusText(const std::string& text) override {
    mainWindow->StatusWindow()->SetStatusText(text);
  }
};
LazyStatus lazyStatus;  // serves whichever main window exists

// The read-out rows written by the position display.
class MainReadout : public PositionDisplayPort {
 public:
  void ShowPositionReadout(const PositionReadout& readout) override {
    if (!mainWindow) return;
    auto set = [](const char* name, const std::string& text) {
      if (auto* label = mainWindow->findChild<QLabel*>(name))
        label->setText(QString::fromStdString(text));
    };
    set("LabelCurrentPositionLabels", readout.LabelCurrentPositionLabels);
    set("LabelRealTimePositions", readout.LabelRealTimePositions);
    set("LabelCurrentCountLabels", readout.LabelCurrentCountLabels);
    set("LabelRealTimeCountTimes", readout.LabelRealTimeCountTimes);
    set("LabelRealTimeCounts", readout.LabelRealTimeCounts);
  }
};
MainReadout mainReadout;

// The joystick's mode and speed options, "Disable" box, read-outs and buttons.
class MainJoystickControls : public JoystickControlsPort {
 public:
  JoyMode SelectedMode() override {
    if (!mainWindow) return {};
    if (Checked("OptionXYMotor")) return {JoyModeKind::XYStage, 0};
    for (short i = 1; i <= 4; ++i)
      if (Checked(QString("OptionStageMotor(%1)").arg(i - 1))) return {JoyModeKind::Stage, i};
    for (short i = 1; i <= 6; ++i)
      if (Checked(QString("OptionSpecMotor(%1)").arg(i - 1))) return {JoyModeKind::Spectrometer, i};
    return {};
  }
  void SelectMode(JoyMode mode) override {
    if (QRadioButton* option = Option(mode)) option->setChecked(true);
  }
  void EnableMode(JoyMode mode, bool enabled) override {
    if (QRadioButton* option = Option(mode)) option->setEnabled(enabled);
  }
  short SelectedSpeed() override {
    for (short i = 0; i < 3; ++i)
      if (Checked(QString("OptionSpeed(%1)").arg(i))) return i;
    return 0;
  }
  void SelectSpeed(short index) override {
    if (auto* option = Find<QRadioButton>(QString("OptionSpeed(%1)").arg(index)))
      option->setChecked(true);
  }
  void SetDisableChecked(bool checked) override {
    if (auto* box = Find<QCheckBox>("CheckDisableJoystick")) box->setChecked(checked);
  }
  void EnableButton(const std::string& name, bool enabled) override;
  void ShowReadout(const std::string& label, const std::string& text) override {
    if (auto* l = Find<QLabel>(QString::fromStdString(label)))
      l->setText(QString::fromStdString(text));
  }
  void ShowStickDriving(const std::string& why) override;

 private:
  template <class W>
  static W* Find(const QString& name) {
    return mainWindow ? mainWindow->findChild<W*>(name) : nullptr;
  }
  static bool Checked(const QString& name) {
    auto* option = Find<QRadioButton>(name);
    return option && option->isChecked();
  }
  static QRadioButton* Option(JoyMode mode) {
    switch (mode.Kind) {
      case JoyModeKind::XYStage:
        return Find<QRadioButton>("OptionXYMotor");
      case JoyModeKind::Stage:
        return Find<QRadioButton>(QString("OptionStageMotor(%1)").arg(mode.Index - 1));
      case JoyModeKind::Spectrometer:
        return Find<QRadioButton>(QString("OptionSpecMotor(%1)").arg(mode.Index - 1));
      case JoyModeKind::None:
        break;
    }
    return nullptr;
  }
};
MainJoystickControls mainJoystickControls;

QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

QPushButton* NamedButton(const char* name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

QRadioButton* NamedOption(const QString& name, const QString& text, QWidget* parent) {
  auto* option = new QRadioButton(text, parent);
  option->setObjectName(name);
  return option;
}

}  // namespace

// A park button is on when its motors exist, no move runs and the stick drives nothing; each
// of the three is told by its own caller, so none of them undoes another's "off".
class ParkButtons : public MoveControlsPort {
 public:
  ParkButtons(QPushButton* specs, QPushButton* stage) : specs_(specs), stage_(stage) {
    RegisterMoveControls(this);
  }
  ~ParkButtons() override { UnregisterMoveControls(this); }
  ParkButtons(const ParkButtons&) = delete;
  ParkButtons& operator=(const ParkButtons&) = delete;
  void ApplyMoveEnables(const MoveEnables& e) override {
    movesAllowed_ = e.MovesAllowed;
    Show();
  }
  // The motor counts: CommandParkSpectrometers or CommandParkStage; false for another name.
  bool SetPresent(const std::string& name, bool present) {
    if (name == specs_->objectName().toStdString())
      specsPresent_ = present;
    else if (name == stage_->objectName().toStdString())
      stagePresent_ = present;
    else
      return false;
    Show();
    return true;
  }
  void SetStickDriving(const std::string& why) {
    stickDriving_ = why;
    Show();
  }

 private:
  void Show() {
    const bool free = movesAllowed_ && stickDriving_.empty();
    specs_->setEnabled(specsPresent_ && free);
    stage_->setEnabled(stagePresent_ && free);
    // Hovering over a button the stick keeps off says why.
    const QString tip = QString::fromStdString(stickDriving_);
    specs_->setToolTip(specsPresent_ ? tip : QString());
    stage_->setToolTip(stagePresent_ ? tip : QString());
  }

  QPushButton* specs_;
  QPushButton* stage_;
  bool specsPresent_ = true;
  bool stagePresent_ = true;
  bool movesAllowed_ = true;
  std::string stickDriving_;
};

namespace {
ParkButtons* mainParkButtons = nullptr;  // those of the main window that exists
}  // namespace

// The park buttons keep their own state (ParkButtons); the others are set directly.
void MainJoystickControls::EnableButton(const std::string& name, bool enabled) {
  if (mainParkButtons && mainParkButtons->SetPresent(name, enabled)) return;
  if (auto* button = Find<QPushButton>(QString::fromStdString(name))) button->setEnabled(enabled);
}

void MainJoystickControls::ShowStickDriving(const std::string& why) {
  if (mainParkButtons) mainParkButtons->SetStickDriving(why);
}

int FormMAIN::TimerMilliseconds(float seconds) {
  // Seconds times 1000 in single precision, then the whole part.
  float ms = seconds * 1000.0f;
  return ms > 0 ? static_cast<int>(ms) : 0;
}

FormMAIN::FormMAIN() {
  mainWindow = this;
  setObjectName("FormMAIN");
  setWindowTitle("Tavrin (Joystick Control for Stage and Spectrometers)");
  // Resizable: a larger window gives the room to the log.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(SuiteIcon("Tavrin"));
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);

  BuildControls();
  BuildMenus();

  timerLogWindow_ = new QTimer(this);
  timerLogWindow_->setObjectName("TimerLogWindow");
  timerLogWindow_->setInterval(500);
  connect(timerLogWindow_, &QTimer::timeout, this,
          [] { RunHandler("FormMAIN.TimerLogWindow_Timer", [] { (void)IODumpLog(); }); });
  timerLogWindow_->start();

  timerPositionCount_ = new QTimer(this);
  timerPositionCount_->setObjectName("TimerPositionCount");
  connect(timerPositionCount_, &QTimer::timeout, this, [] {
    RunHandler("FormMAIN.TimerPositionCount_Timer", [] { RealTimeTimerPositionCount(); });
  });

  timerProcess_ = new QTimer(this);
  timerProcess_->setObjectName("TimerProcess");
  timerProcess_->setInterval(1000);
  connect(timerProcess_, &QTimer::timeout, this, &FormMAIN::TimerProcessTick);

  Log().View = textLog_;
  Log().OutputMenuChanged = [] {
    if (mainWindow) mainWindow->SyncOutputMenu();
  };
  SetStatusPort(&lazyStatus);
  SetPositionDisplay(&mainReadout);
  SetJoystickControls(&mainJoystickControls);
  // New windows keep clear of the live position rows, which the operator watches during moves.
  SetKeptClearArea(this, [this] {
    if (!isVisible() || isMinimized()) return QRect();
    QRect rows =
        labelCurrentPositionLabels_->geometry().united(labelRealTimePositions_->geometry());
    return QRect(centralWidget()->mapToGlobal(rows.topLeft()), rows.size());
  });
}

FormMAIN::~FormMAIN() {
  if (Log().View == textLog_) Log().View = nullptr;
  Log().OutputMenuChanged = nullptr;
  SetStatusPort(nullptr);
  SetPositionDisplay(nullptr);
  SetJoystickControls(nullptr);
  SetKeptClearArea(nullptr, nullptr);
  if (mainParkButtons == parkButtons_.get()) mainParkButtons = nullptr;
  if (mainWindow == this) mainWindow = nullptr;
}

void FormMAIN::BuildControls() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  // "Courier New" 8.25 bold where it is installed, else the platform's fixed-pitch font.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (QFontDatabase::hasFamily("Courier New")) fixed.setFamily("Courier New");
  fixed.setPointSizeF(8.25);
  fixed.setBold(true);

  labelCurrentPositionLabels_ = NamedLabel("LabelCurrentPositionLabels", "", central);
  labelCurrentPositionLabels_->setFont(fixed);
  // What a row shows is what assistive technology reads; the description says what the row is.
  labelCurrentPositionLabels_->setAccessibleDescription("Motor names");
  SetReadoutCaption(labelCurrentPositionLabels_, "Motors");
  labelRealTimePositions_ = NamedLabel("LabelRealTimePositions", "", central);
  labelRealTimePositions_->setFont(fixed);
  labelRealTimePositions_->setAutoFillBackground(true);
  labelRealTimePositions_->setStyleSheet("background-color: #ffffc0;");
  labelRealTimePositions_->setAccessibleDescription("Live motor positions");
  SetReadoutCaption(labelRealTimePositions_, "Positions");
  for (QLabel* row : {labelCurrentPositionLabels_, labelRealTimePositions_}) {
    row->setMinimumHeight(QFontMetrics(fixed).height() + 2);
    row->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }

  // Joystick mode: stage options in a column at the left, X and Y at the bottom middle,
  // spectrometers in two columns of three at the right.
  auto* frame1 = new QGroupBox("Joy Stick Mode", central);
  frame1->setObjectName("Frame1");
  auto* modes = new QGridLayout(frame1);
  const char* stages[] = {"X Stage Only", "Y Stage Only", "Z Stage Only", "W Stage Only"};
  for (int i = 0; i < 4; ++i)
    modes->addWidget(NamedOption(QString("OptionStageMotor(%1)").arg(i), stages[i], frame1), i, 0);
  modes->addWidget(NamedOption("OptionXYMotor", "X and Y Stage", frame1), 3, 1);
  for (int i = 0; i < 6; ++i)
    modes->addWidget(NamedOption(QString("OptionSpecMotor(%1)").arg(i),
                                 QString("Spectrometer %1").arg(i + 1), frame1),
                     i % 3, 2 + i / 3);

  // The stick's deflections and the X and Y drive worked out from them, each under a caption
  // that says which it is.
  auto* readouts = new QGridLayout();
  const std::pair<const char*, const char*> readoutNames[] = {{"LabelX", "Stick X"},
                                                              {"LabelY", "Stick Y"},
                                                              {"LabelZ", "Stick Z"},
                                                              {"LabelXPos", "Drive X"},
                                                              {"LabelYPos", "Drive Y"}};
  int readoutRow = 0;
  for (const auto& [name, caption] : readoutNames) {
    readouts->addWidget(new QLabel(caption, central), readoutRow, 0);
    QLabel* label = NamedLabel(name, "", central);
    label->setMinimumWidth(70);
    label->setAccessibleDescription(QString("Joystick read-out ") + QString(name).mid(5));
    SetReadoutCaption(label, caption);
    readouts->addWidget(label, readoutRow++, 1);
  }
  readouts->setRowStretch(readoutRow, 1);

  auto* right = new QVBoxLayout();
  QPushButton* commandMove = NamedButton("CommandMove", "Move", central);
  right->addWidget(commandMove);
  auto* disable = new QCheckBox("Disable", central);
  disable->setObjectName("CheckDisableJoystick");
  right->addWidget(disable);
  auto* speeds = new QButtonGroup(central);
  const char* speedNames[] = {"Normal", "Slow", "Extra Slow"};
  for (int i = 0; i < 3; ++i) {
    QRadioButton* option = NamedOption(QString("OptionSpeed(%1)").arg(i), speedNames[i], central);
    speeds->addButton(option, i);
    right->addWidget(option);
  }
  speeds->button(0)->setChecked(true);
  right->addStretch();

  auto* middle = new QHBoxLayout();
  middle->addWidget(frame1, 1);
  middle->addLayout(readouts);
  middle->addLayout(right);

  QPushButton* parkSpecs = NamedButton("CommandParkSpectrometers", "Park Spectrometers", central);
  QPushButton* parkStage = NamedButton("CommandParkStage", "Park Stage", central);
  QPushButton* reset = NamedButton("CommandReset", "Reset", central);
  commandStandby_ = NamedButton("CommandStandby", "Standby Off", central);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(parkSpecs);
  buttons->addWidget(parkStage);
  buttons->addStretch();
  buttons->addWidget(reset);
  buttons->addWidget(commandStandby_);

  // Count read-outs used only by the suite's counting programs.
  for (const char* name :
       {"LabelCurrentCountLabels", "LabelRealTimeCounts", "LabelRealTimeCountTimes"})
    NamedLabel(name, "", central)->hide();

  textLog_ = new LogTextEdit(central);

  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(labelCurrentPositionLabels_);
  layout->addWidget(labelRealTimePositions_);
  layout->addLayout(middle);
  layout->addLayout(buttons);
  layout->addWidget(textLog_, 1);

  connect(commandMove, &QPushButton::clicked, this, &FormMAIN::ClickMove);
  connect(reset, &QPushButton::clicked, this, &FormMAIN::ClickReset);
  connect(commandStandby_, &QPushButton::clicked, this, &FormMAIN::ClickStandby);
  connect(parkSpecs, &QPushButton::clicked, this, &FormMAIN::ClickParkSpectrometers);
  connect(parkStage, &QPushButton::clicked, this, &FormMAIN::ClickParkStage);
  parkButtons_ = std::make_unique<ParkButtons>(parkSpecs, parkStage);
  mainParkButtons = parkButtons_.get();
  connect(disable, &QCheckBox::clicked, this, [](bool checked) { JoyFormDisableClick(checked); });

  // The log can shrink to a few lines, so that the window fits a small (or highly scaled)
  // screen; it takes whatever room the window is given beyond that.
  textLog_->setMinimumHeight(QFontMetrics(textLog_->font()).lineSpacing() * kLogMinimumLines +
                             2 * textLog_->frameWidth() + 4);
  textLog_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  // Design size 8745 x 4560 twips (583 x 304 pixels at 96 dpi), scaled to this screen, never
  // smaller than the controls need, and never larger than the screen's free area.
  QScreen* screen = QGuiApplication::primaryScreen();
  double scale = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
  QSize design(static_cast<int>(583 * scale * 1.25), static_cast<int>(304 * scale * 1.6));
  QSize size = design.expandedTo(minimumSizeHint()).expandedTo(QSize(640, 420));
  if (screen) {
    // Room for the window manager's title bar and border.
    QSize room = screen->availableGeometry().size() - QSize(16, 40);
    size = size.boundedTo(room).expandedTo(minimumSizeHint());
  }
  resize(size);
}

void FormMAIN::BuildMenus() {
  auto add = [this](QMenu* menu, const char* name, const QString& caption, auto slot) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [name, slot] {
      RunHandler((std::string("FormMAIN.") + name + "_Click").c_str(), slot);
    });
    return action;
  };

  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("menuFile");
  add(file, "menuFileExit", "E&xit", [this] { close(); });

  QMenu* edit = menuBar()->addMenu("&Edit");
  edit->setObjectName("menuEdit");
  add(edit, "menuEditCut", "Cu&t", [this] {
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(textLog_->textCursor().selectedText());
    textLog_->textCursor().removeSelectedText();
  });
  add(edit, "menuEditCopy", "&Copy", [this] {
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(textLog_->textCursor().selectedText());
  });
  add(edit, "menuEditPaste", "&Paste",
      [this] { textLog_->textCursor().insertText(QApplication::clipboard()->text()); });
  edit->addSeparator();
  add(edit, "menuEditSelectAll", "&Select All", [this] {
    textLog_->setFocus();
    textLog_->selectAll();
  });
  add(edit, "menuEditClearAll", "Clear &All", [this] { textLog_->clear(); });

  QMenu* output = menuBar()->addMenu("&Output");
  output->setObjectName("menuOutput");
  // The menu's procedures show their own failures; the menu has nothing more to do with them.
  add(output, "menuOutputLogWindowFont", "&Log Window Font", [] { (void)IOLogFont(); });
  menuDebugMode_ = add(output, "menuOutputDebugMode", "&Debug Mode",
                       [this] { Run().DebugMode = menuDebugMode_->isChecked(); });
  menuExtendedFormat_ = add(output, "menuOutputExtendedFormat", "&Extended Format",
                            [this] { Run().ExtendedFormat = menuExtendedFormat_->isChecked(); });
  menuSaveToDiskLog_ = add(output, "menuOutputSaveToDiskLog", "&Save To Disk Log", [] {
    if (Log().SaveToDiskLog)
      IOCloseOUTFile();
    else
      (void)IOOpenOUTFile();
  });
  for (QAction* a : {menuDebugMode_, menuExtendedFormat_, menuSaveToDiskLog_}) {
    a->setCheckable(true);
    // Whatever the handler did, the marks show the switches.
    connect(a, &QAction::triggered, this, &FormMAIN::SyncOutputMenu);
  }
  add(output, "menuOutputViewDiskLog", "&View Disk Log", [] { IOViewLog(); });

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("menuHelp");
  add(help, "menuHelpAbout", "&About TAVRIN", [this] {
    FormABOUT about(this);
    about.exec();
  });
  add(help, "menuHelpHelp", "&Help on TAVRIN", [] { IOShowHelpIndex(); });
}

void FormMAIN::SyncOutputMenu() {
  menuDebugMode_->setChecked(Run().DebugMode);
  menuExtendedFormat_->setChecked(Run().ExtendedFormat);
  // The check mark always shows whether the disk log is open, also after a cancelled dialog.
  menuSaveToDiskLog_->setChecked(Log().SaveToDiskLog);
}

FormSTATUSAUTO* FormMAIN::StatusWindow() {
  if (!status_) status_ = new FormSTATUSAUTO(this);
  return status_;
}

void FormMAIN::Load() {
  RunHandler("FormMAIN.Form_Load", [this] {
    if (!JoyFormStart()) Ui().EndProgram(1);
    Run().ErrorFlag = false;
    PlaceWindow(this, WindowSizing::Remembered);
  });
}

void FormMAIN::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!firstActivation_) QTimer::singleShot(0, this, &FormMAIN::Activate);
}

void FormMAIN::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !firstActivation_)
    QTimer::singleShot(0, this, &FormMAIN::Activate);
}

namespace {

// The window's own work between the start-up steps.
class MainWindowStartup : public StartupHost {
 public:
  MainWindowStartup(FormMAIN& form, std::vector<std::string>& steps) : form_(form), steps_(steps) {}
  void BeforeStep(const std::string& name) override { steps_.push_back(name); }
  void AfterStep(const std::string& name) override { form_.AfterStartupStep(name); }

 private:
  FormMAIN& form_;
  std::vector<std::string>& steps_;
};

}  // namespace

void FormMAIN::AfterStartupStep(const std::string& name) {
  if (name == "InitFiles") {
    // The help context needs the program directory, which is known from here on.
    InstallContextHelp(this, IOGetHelpContextID("FormMAIN"));
  } else if (name == "RecalbSaveCrystalMotorPositions") {
    timerLogWindow_->setInterval(TimerMilliseconds(Ini().LogWindowInterval));
    timerPositionCount_->setInterval(TimerMilliseconds(Ini().RealTimeInterval));
    timerPositionCount_->start();
    timerProcess_->start();
  } else if (name == "JoyFormUpdate") {
    QFont rows = labelRealTimePositions_->font();
    rows.setPointSize(Ini().AcquirePositionFontSize);
    labelCurrentPositionLabels_->setFont(rows);
    labelRealTimePositions_->setFont(rows);
  }
}

void FormMAIN::Activate() {
  if (firstActivation_) return;
  firstActivation_ = true;
  RunHandler("FormMAIN.Form_Activate", [this] {
    show();
    Ui().DoEvents();
    Ui().SetBusyPointer(true);
    MainWindowStartup host(*this, startupSteps_);
    RunStartup(StartupExtent::Whole, host);
    Ui().SetBusyPointer(false);
    startupDone_ = true;
    // The keyboard starts on the joystick mode in force, not on the first one of the group.
    for (auto* mode : findChild<QGroupBox*>("Frame1")->findChildren<QRadioButton*>())
      if (mode->isChecked()) mode->setFocus(Qt::OtherFocusReason);
  });
}

namespace {
std::function<void(QWidget*)>& StageMapLoader() {
  static std::function<void(QWidget*)> loader;
  return loader;
}
}  // namespace

void FormMAIN::SetStageMapLoader(std::function<void(QWidget* main)> loader) {
  StageMapLoader() = std::move(loader);
}

void FormMAIN::TimerProcessTick() {
  RunHandler("FormMAIN.TimerProcess_Timer", [this] {
    if (!Run().RealTimeMode || Run().RealTimeBusy) return;
    // The stage map's Faraday button is set below, so the map window must be loaded.
    if (StageMapLoader()) StageMapLoader()(this);
    Run().BeamOn = !RealtimeProcessFlagsGet(1, 1);
    // The move window exists, hidden, from the first tick on and is kept current.
    FormMOVE::Instance(this);
    if (!MoveUpdateFaraday()) return;
    Run().MoveInProgress = !RealtimeProcessFlagsGet(2, 0);
    (void)MoveSetEnables();  // the handler's last step; a failure has shown its message
  });
}

void FormMAIN::ClickStandby() {
  RunHandler("FormMAIN.CommandStandby_Click", [this] {
    standbyFlag_ = !standbyFlag_;
    if (!RealTimeFilamentStandby(standbyFlag_ ? FilamentStandbyMode::On : FilamentStandbyMode::Off))
      return;
    commandStandby_->setText(standbyFlag_ ? "Standby On" : "Standby Off");
  });
}

void FormMAIN::ClickReset() {
  RunHandler("FormMAIN.CommandReset_Click", [] {
    int x = 0, y = 0, z = 0;
    (void)JoyFormMove(1, x, y, z);  // the handler's only step; a failure has shown its message
  });
}

void FormMAIN::ClickParkSpectrometers() {
  RunHandler("FormMAIN.CommandParkSpectrometers_Click", [] { (void)MoveParkMotors(1); });
}

void FormMAIN::ClickParkStage() {
  RunHandler("FormMAIN.CommandParkStage_Click", [] { (void)MoveParkMotors(2); });
}

void FormMAIN::ClickMove() {
  RunHandler("FormMAIN.CommandMove_Click", [this] {
    FormMOVE* move = FormMOVE::Instance(this);
    move->show();
    move->raise();
    move->activateWindow();
  });
}

bool FormMAIN::QueryUnload() {
  bool mayClose = true;
  RunHandler("FormMAIN.Form_QueryUnload", [this, &mayClose] {
    if (!TransactionUnload("FormMAIN.Form_QueryUnload")) return;
    if (!JoyFormCloseJoyStick()) {
      mayClose = false;
      return;
    }
    // An exit while the interface is still starting (its status window lets events run) has no
    // confirmed positions to save and no interface to tell: those steps are skipped silently.
    if (RealTime().InterfaceUp) {
      // A move still running (an exit or a signal in mid-move) ends as a stop ends it: every
      // motor stopped and the move released, so that the suite's other programs do not read
      // process flag 2 as a move of a program that has gone, and the save below finds the
      // motors standing. A failed stop has shown its message; the save goes on.
      if (Run().MoveRunning) {
        IOWriteActionLog("Exit: the running move was stopped");
        (void)MoveStopAll();
      }
      // The file must hold where the motors stand now, not where the last timer tick saw them
      // (a signal can arrive between two ticks of a running move). A failed read has shown its
      // message; the save goes on with what is known.
      (void)RealTimeGetAllPositions();
      RecalbSaveCrystalMotorPositions();
      if (Run().ErrorFlag) return;
      // The interface is closed whatever the cup answered; its failure has shown its message.
      (void)RealTimeFaraday(Ini().DefaultBlankBeamFlag ? FaradayMode::Insert : FaradayMode::Remove);
      if (!RealTimeCloseInterface()) return;
    }
    timerLogWindow_->stop();
    timerPositionCount_->stop();
    timerProcess_->stop();
  });
  return mayClose;
}

void FormMAIN::ShutDownWithoutQuestions() {
  QueryUnload();
  (void)IODumpLog();  // the program ends either way
  Ui().EndProgram(0);
  std::abort();  // a UI service whose EndProgram returned would be a fault
}

void FormMAIN::closeEvent(QCloseEvent* event) {
  if (!QueryUnload()) {
    event->ignore();
    return;
  }
  event->accept();
  // Unload: the program ends here; other windows are not asked.
  (void)IODumpLog();
  Ui().EndProgram(0);
}

}  // namespace tavrin
