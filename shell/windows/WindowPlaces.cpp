#include "shell/windows/WindowPlaces.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "shell/WindowPlacement.h"

namespace tavrin {

namespace {

std::function<QRect()>& KeptArea() {
  static std::function<QRect()> area;
  return area;
}

PlaceRect ToPlace(const QRect& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

std::vector<PlaceRect> ScreenAreas() {
  std::vector<PlaceRect> areas;
  for (QScreen* screen : QGuiApplication::screens())
    areas.push_back(ToPlace(screen->availableGeometry()));
  return areas;
}

// ~/.config/tavrin/tavrin.conf (XDG_CONFIG_HOME): plain text an operator can read or delete.
QSettings Settings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, "tavrin", "tavrin");
}

QString Key(const QWidget* window, const char* what) {
  return "windows/" + window->objectName() + "/" + what;
}

// Notes the window's moves and resizes once it is on the screen, and writes them a moment
// later (a drag sends many), when the window hides, or when the program ends.
class PlaceKeeper : public QObject {
 public:
  static constexpr const char* kName = "tavrinPlaceKeeper";
  PlaceKeeper(QWidget* window, WindowSizing sizing)
      : QObject(window), window_(window), sizing_(sizing) {
    setObjectName(kName);
    timer_.setSingleShot(true);
    timer_.setInterval(400);
    connect(&timer_, &QTimer::timeout, this, &PlaceKeeper::Save);
    window->installEventFilter(this);
    Keepers().push_back(this);
  }
  ~PlaceKeeper() override { std::erase(Keepers(), this); }
  PlaceKeeper(const PlaceKeeper&) = delete;
  PlaceKeeper& operator=(const PlaceKeeper&) = delete;

  void Save() {
    timer_.stop();
    if (!dirty_ || !window_) return;
    dirty_ = false;
    QSettings settings = Settings();
    settings.setValue(Key(window_, "pos"), window_->pos());
    if (sizing_ == WindowSizing::Remembered)
      settings.setValue(Key(window_, "size"), window_->size());
  }

  static std::vector<PlaceKeeper*>& Keepers() {
    static std::vector<PlaceKeeper*> keepers;
    return keepers;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_) {
      switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
          // Only where the window is seen: the program's own placing before that is no choice
          // of the operator's.
          if (window_->isVisible() && !window_->isMinimized() && !window_->isMaximized()) {
            dirty_ = true;
            timer_.start();
          }
          break;
        case QEvent::Hide:
          Save();
          break;
        default:
          break;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QWidget> window_;
  WindowSizing sizing_;
  QTimer timer_;
  bool dirty_ = false;
};

// The size the window will have on the screen; a window not shown yet has no layout size.
QSize ShownSize(const QWidget* window) {
  QSize size;
  if (window->isVisible())
    size = window->frameGeometry().size();
  else if (window->minimumSize() == window->maximumSize())
    size = window->minimumSize();
  else
    size = window->sizeHint().expandedTo(window->minimumSize());
  if (!size.isValid() || size.isEmpty()) size = window->size();
  return size;
}

bool RestorePlace(QWidget* window, WindowSizing sizing) {
  QSettings settings = Settings();
  QVariant pos = settings.value(Key(window, "pos"));
  if (!pos.canConvert<QPoint>()) return false;
  QSize size = sizing == WindowSizing::Remembered
                   ? settings.value(Key(window, "size"), window->size()).toSize()
                   : ShownSize(window);
  if (!size.isValid()) return false;
  const std::vector<PlaceRect> screens = ScreenAreas();
  PlaceRect remembered{pos.toPoint().x(), pos.toPoint().y(), size.width(), size.height()};
  if (!PlaceIsOnAScreen(remembered, screens)) return false;
  PlaceRect fitted = PlaceFitted(remembered, screens);
  if (sizing == WindowSizing::Remembered) window->resize(fitted.W, fitted.H);
  window->move(fitted.X, fitted.Y);
  return true;
}

}  // namespace

void SetKeptClearArea(std::function<QRect()> area) {
  KeptArea() = std::move(area);
}

void PlaceWindow(QWidget* window, WindowSizing sizing) {
  if (!window->findChild<QObject*>(PlaceKeeper::kName, Qt::FindDirectChildrenOnly))
    new PlaceKeeper(window, sizing);
  if (RestorePlace(window, sizing)) return;
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const PlaceRect area = ToPlace(screen->availableGeometry());
  const QSize size = ShownSize(window);
  const PlaceRect usual = PlaceCentred(area, size.width(), size.height());
  const PlaceRect kept = KeptArea() ? ToPlace(KeptArea()()) : PlaceRect{};
  const PlaceRect place = PlaceClearOf(usual, area, kept);
  window->move(place.X, place.Y);
}

void SaveWindowPlaces() {
  for (PlaceKeeper* keeper : PlaceKeeper::Keepers()) keeper->Save();
}

}  // namespace tavrin
