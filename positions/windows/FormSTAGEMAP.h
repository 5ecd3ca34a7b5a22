#pragma once
// The stage map window: a picture of the stage or sample holder filling the window, a red
// marker where the stage stands, numbered markers at the stored positions of the sample that
// the position list shows, the stage coordinates under the pointer, and a click that moves the
// stage there (or, on a marker, to that stored position).
//
// One window at a time. It is loaded hidden by the main window's once-a-second refresh, shown
// by the "Stage" buttons, and unloaded when closed (the next refresh loads it again).

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "motion/Move.h"
#include "positions/wmf/WmfPlayer.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;
class QTimer;

namespace tavrin {

class FormSTAGEMAP : public QWidget, public MoveControlsPort {
  Q_OBJECT
 public:
  // The loaded window, or null.
  static FormSTAGEMAP* Instance();
  // Loads the window hidden unless it is loaded; returns it.
  static FormSTAGEMAP* LoadHidden(QWidget* owner = nullptr);
  // The "Stage" buttons: loads the window if needed and shows it.
  static void Open();
  // Registers the loader with the main window's refresh and the opener with the windows that
  // have "Stage" buttons.
  static void Install();

  ~FormSTAGEMAP() override;

  // The procedures of the window.
  [[nodiscard]] bool MoveLoadStageMapList();
  [[nodiscard]] bool MoveLoadStageMap();
  [[nodiscard]] bool MoveStageMapCurrent(float windowX, float windowY);

  // Handlers (public for tests).
  void TimerStageMapTick();
  void ClickMap(QPointF at);
  void PointerAt(QPointF at);
  void ClickBeamOnOff();
  void ToggleStoredPositions(bool show);
  void SelectMap(int index);
  void Activated();

  // The picture as last drawn: at the present size once its drawing has finished (a new size is
  // drawn on a worker thread; the previous picture is shown meanwhile). Empty without a map.
  const QImage& DrawnMap() const { return drawn_; }

  // MoveControlsPort
  void ApplyMoveEnables(const MoveEnables& enables) override;
  void ShowFaradayButton(const std::string& caption, bool enabled) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit FormSTAGEMAP(QWidget* owner);
  void Load();
  void DrawMarkerAtStage();
  void DrawStoredPositions(QPainter& painter);
  // Draws the picture into drawn_ at the window's present size and says how the play went.
  WmfPicture::PlayResult RenderPicture();
  QSize MapPixels() const;
  // Starts drawing the picture at the present size on a worker thread, unless a drawing is
  // already running (its end starts the next one when the size has changed again).
  void RequestRender();
  void RenderFinished(const QImage& image, unsigned generation);
  // Puts the frame of controls in the corner of the window where the drawn map has least (the
  // map's title and first hole are usually at the top left), until the operator moves it.
  void PlaceFrame();

  // Stands for the drawn map to assistive technology; the window itself draws and takes clicks.
  QWidget* picture_ = nullptr;
  QGroupBox* frame1_ = nullptr;
  QComboBox* comboStageMap_ = nullptr;
  QLabel* labelX_ = nullptr;
  QLabel* labelY_ = nullptr;
  QPushButton* commandBeamOnOff_ = nullptr;
  QCheckBox* checkStoredPositions_ = nullptr;
  QTimer* timerStageMap_ = nullptr;

  WmfPicture map_;
  QImage drawn_;
  unsigned generation_ = 0;  // counts maps loaded, so that a drawing of a replaced map is dropped
  std::thread render_;       // the drawing in flight, if joinable
  bool dragging_ = false;
  bool frameMoved_ = false;  // the operator has put the frame somewhere: it stays there
  QPointF grabOffset_;       // where the frame was grabbed, inside the frame
};

}  // namespace tavrin
