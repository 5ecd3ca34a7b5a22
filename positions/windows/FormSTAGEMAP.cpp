#include "positions/windows/FormSTAGEMAP.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "config/data/Tables.h"
#include "motion/windows/FormMOVE.h"
#include "positions/StageMap.h"
#include "realtime/RealTime.h"
#include "shell/Dialogs.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"
#include "shell/windows/Accessibility.h"
#include "shell/windows/FormMAIN.h"
#include "shell/windows/GuiMisc.h"
#include "shell/windows/WindowPlaces.h"

namespace tavrin {

namespace {
FormSTAGEMAP* g_instance = nullptr;

// The map area's colour where the picture leaves it uncovered.
const QColor kBackColor(0xF0, 0xF0, 0xF0);
// The stored positions' markers: blue, apart from the red of the stage's marker.
const QColor kStoredPositionColor(0x00, 0x50, 0xE0);
constexpr qreal kStoredPositionRadius = 3.5;
}  // namespace

FormSTAGEMAP* FormSTAGEMAP::Instance() {
  return g_instance;
}

FormSTAGEMAP* FormSTAGEMAP::LoadHidden(QWidget* owner) {
  if (!g_instance) {
    g_instance = new FormSTAGEMAP(owner);
    g_instance->Load();
  }
  return g_instance;
}

void FormSTAGEMAP::Open() {
  FormSTAGEMAP* form = LoadHidden();
  form->show();
  form->raise();
  form->activateWindow();
}

void FormSTAGEMAP::Install() {
  FormMAIN::SetStageMapLoader([](QWidget* main) { LoadHidden(main); });
  FormMOVE::SetStageMapOpener(&FormSTAGEMAP::Open);
}

FormSTAGEMAP::FormSTAGEMAP(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FormSTAGEMAP");
  setWindowTitle("Stage Map (click to move)");
  setAttribute(Qt::WA_DeleteOnClose);
  setMouseTracking(true);
  setAutoFillBackground(false);
  resize(480, 480);
  SetAccessibleRole(this, QAccessible::Window);

  picture_ = new QWidget(this);
  picture_->setObjectName("StageMapPicture");
  picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
  SetAccessibleRole(picture_, QAccessible::Graphic);
  picture_->setAccessibleName("Stage map");
  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->addWidget(picture_);

  frame1_ = new QGroupBox("Stage Bit Map", this);
  frame1_->setObjectName("Frame1");
  frame1_->setCursor(Qt::SizeAllCursor);
  frame1_->setAutoFillBackground(true);  // readable over any map
  frame1_->installEventFilter(this);
  auto* layout = new QVBoxLayout(frame1_);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->setSpacing(3);
  comboStageMap_ = new QComboBox(frame1_);
  comboStageMap_->setObjectName("ComboStageMap");
  comboStageMap_->setAccessibleName("Stage map");
  comboStageMap_->setCursor(Qt::ArrowCursor);
  comboStageMap_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  labelX_ = new QLabel(frame1_);
  labelX_->setObjectName("LabelX");
  labelX_->setAccessibleDescription("Stage X under the pointer");
  SetReadoutCaption(labelX_, "Pointer X");
  labelY_ = new QLabel(frame1_);
  labelY_->setObjectName("LabelY");
  labelY_->setAccessibleDescription("Stage Y under the pointer");
  SetReadoutCaption(labelY_, "Pointer Y");
  for (QLabel* label : {labelX_, labelY_})
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance("-000000.00"));
  // Which read-out is which, on the screen.
  auto* captionX = new QLabel("X", frame1_);
  captionX->setObjectName("LabelXCaption");
  auto* captionY = new QLabel("Y", frame1_);
  captionY->setObjectName("LabelYCaption");
  auto* readouts = new QGridLayout;
  readouts->setContentsMargins(0, 0, 0, 0);
  readouts->setHorizontalSpacing(6);
  readouts->addWidget(captionX, 0, 0);
  readouts->addWidget(labelX_, 0, 1);
  readouts->addWidget(captionY, 1, 0);
  readouts->addWidget(labelY_, 1, 1);
  readouts->setColumnStretch(1, 1);
  commandBeamOnOff_ = new QPushButton("Insert Faraday", frame1_);
  commandBeamOnOff_->setObjectName("CommandBeamOnOff");
  commandBeamOnOff_->setCursor(Qt::ArrowCursor);
  layout->addWidget(comboStageMap_);
  layout->addLayout(readouts);
  layout->addWidget(commandBeamOnOff_);
  checkStoredPositions_ = new QCheckBox("Stored positions", frame1_);
  checkStoredPositions_->setObjectName("CheckStoredPositions");
  checkStoredPositions_->setAccessibleName("Show stored positions");
  checkStoredPositions_->setCursor(Qt::ArrowCursor);
  checkStoredPositions_->setChecked(StageMap().ShowStoredPositions);
  layout->addWidget(checkStoredPositions_);
  frame1_->adjustSize();
  frame1_->move(8, 8);

  timerStageMap_ = new QTimer(this);
  timerStageMap_->setObjectName("TimerStageMap");
  timerStageMap_->setInterval(1000);
  connect(timerStageMap_, &QTimer::timeout, this, &FormSTAGEMAP::TimerStageMapTick);
  connect(comboStageMap_, &QComboBox::activated, this, &FormSTAGEMAP::SelectMap);
  connect(commandBeamOnOff_, &QPushButton::clicked, this, &FormSTAGEMAP::ClickBeamOnOff);
  connect(checkStoredPositions_, &QCheckBox::toggled, this, &FormSTAGEMAP::ToggleStoredPositions);
  RegisterMoveControls(this);
  SetStoredPositionsListener([this] { update(); });
}

FormSTAGEMAP::~FormSTAGEMAP() {
  // A drawing in flight is bounded by the player's budgets; its result, posted to this window,
  // is dropped with the window's other events.
  if (render_.joinable()) render_.join();
  timerStageMap_->stop();
  SetStoredPositionsListener(nullptr);
  UnregisterMoveControls(this);
  if (g_instance == this) g_instance = nullptr;
}

void FormSTAGEMAP::Load() {
  RunHandler("FormSTAGEMAP.Form_Load", [this] {
    PlaceWindow(this, WindowSizing::Remembered);
    MiscLoadIcon(this);
    InstallContextHelp(this, IOGetHelpContextID("FormSTAGEMAP"));
    if (!MoveLoadStageMapList()) return;
    timerStageMap_->start();
  });
}

bool FormSTAGEMAP::MoveLoadStageMapList() {
  return Procedure("MoveLoadStageMapList", [this] {
    const short count = Ini().StageBitMapCount;
    if (count <= 0) return;
    comboStageMap_->clear();
    for (short i = 1; i <= count && i <= MaxStageBitMaps; ++i)
      comboStageMap_->addItem(QString::fromStdString(Ini().StageBitMapFile[i]));
    frame1_->adjustSize();
    const int index = StageMap().CurrentStageMap - 1;
    comboStageMap_->setCurrentIndex(index);
    // Selecting the entry loads its map, as a click on it does; a map that fails leaves
    // ErrorFlag set for this procedure.
    SelectMap(index);
  });
}

void FormSTAGEMAP::SelectMap(int index) {
  RunHandler("FormSTAGEMAP.ComboStageMap_Click", [this, index] {
    StageMap().CurrentStageMap = static_cast<short>(index + 1);
    (void)MoveLoadStageMap();  // a map that fails has said so
  });
}

bool FormSTAGEMAP::MoveLoadStageMap() {
  return Procedure("MoveLoadStageMap", [this] {
    if (Ini().StageBitMapCount <= 0 || !StageMapConfigured()) return;
    // The inner area, which the conversions use, takes the map's proportions; the frame, known
    // only once the window has been shown, plays no part.
    resize(width(), std::max(1, StageMapInnerHeight(width())));

    const short current = StageMap().CurrentStageMap;
    const std::string file = Paths().ProgramPath + Ini().StageBitMapFile[current];
    auto number = [](float value) { return QString::fromStdString(NumText(value)).trimmed(); };
    picture_->setAccessibleName("Stage map " +
                                QString::fromStdString(Ini().StageBitMapFile[current]));
    picture_->setAccessibleDescription(
        QString("Stage X from %1 to %2, Y from %3 to %4")
            .arg(number(Ini().StageBitMapXmin[current]), number(Ini().StageBitMapXmax[current]),
                 number(Ini().StageBitMapYmin[current]), number(Ini().StageBitMapYmax[current])));
    drawn_ = QImage();
    ++generation_;
    update();
    // A fault of a file is reported once per run, unless the file changes meanwhile.
    if (!map_.LoadFile(QString::fromStdString(file))) {
      Run().ErrorFlag = true;
      if (StageMapFirstPictureReport(file))
        Ui().MsgBox(map_.Error(), MB_CRITICAL, "MoveLoadStageMap");
      return;
    }
    // The picture is drawn here, once, at the size it is shown at: the same play tells whether
    // it is damaged or beyond the player's budgets, and a repaint at this size draws nothing.
    // Such a picture shows what it holds, after saying so once.
    const WmfPicture::PlayResult result = RenderPicture();
    PlaceFrame();
    if (result.overBudget) {
      Run().ErrorFlag = true;
      if (StageMapFirstPictureReport(file))
        Ui().MsgBox(file + " is too large or complex to show; it is shown as far as it goes (" +
                        result.problem + ").",
                    MB_CRITICAL, "MoveLoadStageMap");
    } else if (!result.complete) {
      Run().ErrorFlag = true;
      if (StageMapFirstPictureReport(file))
        Ui().MsgBox("The picture " + file + " is damaged (" + result.problem +
                        "); it is shown as far as it could be read.",
                    MB_CRITICAL, "MoveLoadStageMap");
    }
  });
}

QSize FormSTAGEMAP::MapPixels() const {
  // Drawn at the screen's own resolution so that the map stays sharp on high-density screens.
  const qreal ratio = devicePixelRatioF();
  return QSize(std::max(1, qRound(width() * ratio)), std::max(1, qRound(height() * ratio)));
}

WmfPicture::PlayResult FormSTAGEMAP::RenderPicture() {
  drawn_ = QImage(MapPixels(), QImage::Format_RGB32);
  drawn_.setDevicePixelRatio(devicePixelRatioF());
  drawn_.fill(kBackColor);
  if (!map_.IsLoaded()) return {};
  QPainter painter(&drawn_);
  painter.setRenderHint(QPainter::Antialiasing);
  return map_.Play(painter, QRectF(0, 0, width(), height()));
}

void FormSTAGEMAP::RequestRender() {
  if (render_.joinable()) return;
  // The worker draws with its own copy of the picture into its own image; only the result
  // comes back, queued to this window's thread.
  const qreal ratio = devicePixelRatioF();
  const QSize pixels = MapPixels();
  const QRectF target(0, 0, width(), height());
  render_ = std::thread([this, picture = map_, ratio, pixels, target, generation = generation_] {
    QImage image(pixels, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(kBackColor);
    if (picture.IsLoaded()) {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      picture.Play(painter, target);
    }
    QMetaObject::invokeMethod(
        this, [this, image, generation] { RenderFinished(image, generation); },
        Qt::QueuedConnection);
  });
}

void FormSTAGEMAP::RenderFinished(const QImage& image, unsigned generation) {
  if (render_.joinable()) render_.join();
  // A drawing of a map since replaced, or of a size since changed, is dropped; the repaint
  // asks for the present one.
  if (generation == generation_ && image.size() == MapPixels()) {
    drawn_ = image;
    PlaceFrame();
  }
  update();
}

void FormSTAGEMAP::PlaceFrame() {
  if (frameMoved_ || drawn_.isNull()) return;
  frame1_->adjustSize();
  const QSize size = frame1_->size();
  const int margin = 4, step = 8;
  const int right = std::max(margin, width() - size.width() - margin);
  const int bottom = std::max(margin, height() - size.height() - margin);
  // Places along the window's edges, the bottom edge first and the top left last: a map's
  // title and its first hole are at the top.
  std::vector<QPoint> places;
  for (int x = right; x >= margin; x -= step) places.emplace_back(x, bottom);
  for (int y = bottom; y >= margin; y -= step) places.emplace_back(right, y);
  for (int y = bottom; y >= margin; y -= step) places.emplace_back(margin, y);
  for (int x = right; x >= margin; x -= step) places.emplace_back(x, margin);
  // What the frame would hide: the map's detail (outlines, holes, labels), not its plain fills.
  const qreal ratio = drawn_.devicePixelRatio();
  auto detail = [&](const QPoint& place) {
    long count = 0;
    for (int y = place.y(); y < place.y() + size.height(); y += 2)
      for (int x = place.x(); x < place.x() + size.width(); x += 2) {
        const QPoint at(qRound(x * ratio), qRound(y * ratio));
        const QPoint next(qRound((x + 2) * ratio), qRound((y + 2) * ratio));
        if (!drawn_.valid(at) || !drawn_.valid(next)) continue;
        const QRgb a = drawn_.pixel(at), b = drawn_.pixel(next);
        if (std::abs(qGray(a) - qGray(b)) > 24) ++count;
      }
    return count;
  };
  QPoint best = places.front();
  long least = -1;
  for (const QPoint& place : places) {
    const long count = detail(place);
    if (least < 0 || count < least) {
      least = count;
      best = place;
    }
  }
  frame1_->move(best);
}

void FormSTAGEMAP::paintEvent(QPaintEvent*) {
  // A new size is drawn off this thread, so that a slow picture never holds up the timers;
  // meanwhile the previous drawing is shown stretched to the window.
  QPainter painter(this);
  if (drawn_.isNull() || drawn_.size() != MapPixels()) {
    RequestRender();
    painter.fillRect(rect(), kBackColor);
    if (!drawn_.isNull()) painter.drawImage(QRectF(rect()), drawn_);
  } else {
    painter.drawImage(QPointF(0, 0), drawn_);
  }
  DrawStoredPositions(painter);
  const StageMapState& s = StageMap();
  if (s.StageMapMarkerX != 0 || s.StageMapMarkerY != 0) {
    const qreal r = width() / 100.0;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 0, 0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(s.StageMapMarkerX, s.StageMapMarkerY), r, r);
  }
}

void FormSTAGEMAP::DrawStoredPositions(QPainter& painter) {
  const std::vector<StageMapMarker> markers = StageMapMarkers(width(), height());
  if (markers.empty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A white rim keeps the markers and numbers readable over a dark map.
  for (const StageMapMarker& m : markers) {
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(kStoredPositionColor);
    painter.drawEllipse(QPointF(m.X, m.Y), kStoredPositionRadius, kStoredPositionRadius);
  }
  // Positions a few micrometres apart share a spot on the map: a number that would cover one
  // already written is left out (its marker still answers a click).
  painter.setPen(kStoredPositionColor);
  const QFontMetricsF metrics(painter.font());
  std::vector<QRectF> written;
  for (const StageMapMarker& m : markers) {
    const QString number = QString::number(m.PosOrder);
    const QPointF at(m.X + kStoredPositionRadius + 2, m.Y - kStoredPositionRadius - 1);
    const QRectF box = metrics.boundingRect(number).translated(at);
    if (std::any_of(written.begin(), written.end(),
                    [&](const QRectF& other) { return other.intersects(box); }))
      continue;
    written.push_back(box);
    painter.drawText(at, number);
  }
  painter.restore();
}

bool FormSTAGEMAP::MoveStageMapCurrent(float windowX, float windowY) {
  return Procedure("MoveStageMapCurrent", [&] {
    if (width() == 0) return;  // minimised
    // Each repaint draws the picture afresh, so the previous marker is gone without being
    // painted over in the background colour.
    StageMap().StageMapMarkerX = windowX;
    StageMap().StageMapMarkerY = windowY;
    update();
  });
}

void FormSTAGEMAP::DrawMarkerAtStage() {
  if (!StageMapHasStage() || !StageMapConfigured()) return;
  float wx = 0, wy = 0;
  float sx = Tables().MotorTable[Ini().XMotor].MotorPosition;
  float sy = Tables().MotorTable[Ini().YMotor].MotorPosition;
  if (!MoveStageMapConvert(2, width(), height(), wx, wy, sx, sy)) return;
  (void)MoveStageMapCurrent(wx, wy);  // the next tick tries again
}

void FormSTAGEMAP::TimerStageMapTick() {
  RunHandler("FormSTAGEMAP.TimerStageMap_Timer", [this] { DrawMarkerAtStage(); });
}

void FormSTAGEMAP::Activated() {
  RunHandler("FormSTAGEMAP.Form_Activate", [this] {
    if (!MoveSetEnables() || Run().MoveRunning) return;
    if (!RealTimeGetAllPositions()) return;
    DrawMarkerAtStage();
  });
}

void FormSTAGEMAP::PointerAt(QPointF at) {
  RunHandler("FormSTAGEMAP.Form_MouseMove", [this, at] {
    float wx = static_cast<float>(at.x()), wy = static_cast<float>(at.y()), sx = 0, sy = 0;
    if (!MoveStageMapConvert(1, width(), height(), wx, wy, sx, sy) || !StageMapConfigured()) return;
    labelX_->setText(QString::fromStdString(NumText(sx)));
    labelY_->setText(QString::fromStdString(NumText(sy)));
  });
}

void FormSTAGEMAP::ClickMap(QPointF at) {
  RunHandler("FormSTAGEMAP.Form_MouseDown", [this, at] {
    // A stored position's marker goes through the position list's Go, which has its own answer
    // to a running move.
    const auto marker = StageMapMarkerAt(StageMapMarkers(width(), height()),
                                         static_cast<float>(at.x()), static_cast<float>(at.y()));
    // A procedure started by a click has shown its own failure: nothing is left to do with it.
    if (marker) {
      (void)MoveStageMapGoToMarker(*marker);
      return;
    }
    if (Run().MoveRunning) return;  // a move of this program is running: ignored, silently
    if (!StageMapConfigured()) return;
    float wx = static_cast<float>(at.x()), wy = static_cast<float>(at.y()), sx = 0, sy = 0;
    if (!MoveStageMapConvert(1, width(), height(), wx, wy, sx, sy)) return;
    (void)MoveStageMapMove(sx, sy);
  });
}

void FormSTAGEMAP::ClickBeamOnOff() {
  RunHandler("FormSTAGEMAP.CommandBeamOnOff_Click", [] { StageMapBeamOnOff(); });
}

void FormSTAGEMAP::ToggleStoredPositions(bool show) {
  RunHandler("FormSTAGEMAP.CheckStoredPositions_Click", [this, show] {
    StageMap().ShowStoredPositions = show;
    update();
  });
}

void FormSTAGEMAP::ApplyMoveEnables(const MoveEnables& enables) {
  if (enables.LeaveFaradayAlone) return;
  commandBeamOnOff_->setEnabled(enables.MovesAllowed);
}

void FormSTAGEMAP::ShowFaradayButton(const std::string& caption, bool enabled) {
  if (!enabled) {
    commandBeamOnOff_->setEnabled(false);
    return;
  }
  commandBeamOnOff_->setText(QString::fromStdString(caption));
}

void FormSTAGEMAP::mousePressEvent(QMouseEvent* event) {
  ClickMap(event->position());
}

void FormSTAGEMAP::mouseMoveEvent(QMouseEvent* event) {
  PointerAt(event->position());
}

bool FormSTAGEMAP::eventFilter(QObject* watched, QEvent* event) {
  if (watched != frame1_) return QWidget::eventFilter(watched, event);
  // The frame is dragged anywhere over the map, so that it never hides the part that matters.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      dragging_ = true;
      frameMoved_ = true;
      grabOffset_ = static_cast<QMouseEvent*>(event)->position();
      return true;
    case QEvent::MouseMove:
      if (dragging_) {
        QPointF at = frame1_->mapToParent(static_cast<QMouseEvent*>(event)->position());
        // The grabbed point stays inside the window, so the frame cannot be lost.
        at.setX(std::clamp(at.x(), 0.0, qreal(std::max(0, width() - 1))));
        at.setY(std::clamp(at.y(), 0.0, qreal(std::max(0, height() - 1))));
        frame1_->move((at - grabOffset_).toPoint());
      }
      return true;
    case QEvent::MouseButtonRelease:
      dragging_ = false;
      return true;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void FormSTAGEMAP::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Activated();
}

void FormSTAGEMAP::closeEvent(QCloseEvent* event) {
  timerStageMap_->stop();
  event->accept();
}

}  // namespace tavrin
