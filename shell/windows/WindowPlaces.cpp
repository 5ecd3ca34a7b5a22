#include "shell/windows/WindowPlaces.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "shell/WindowPlacement.h"

namespace tavrin {

namespace {

std::function<QRect()>& KeptArea() {
  static std::function<QRect()> area;
  return area;
}
QPointer<QWidget>& KeptAreaOwner() {
  static QPointer<QWidget> owner;
  return owner;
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

// ~/.config/tavrin/tavrin.ini (XDG_CONFIG_HOME): plain text an operator can read or delete.
QSettings Settings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, "tavrin", "tavrin");
}

QString Key(const QWidget* window, const char* what) {
  return "windows/" + window->objectName() + "/" + what;
}

// The size the window will have on the screen; a window not shown yet has no layout size.
QSize ShownSize(const QWidget* window) {
  QSize size;
  if (window->isVisible())
    size = window->size();
  else if (window->minimumSize() == window->maximumSize())
    size = window->minimumSize();
  else
    size = window->sizeHint().expandedTo(window->minimumSize());
  if (!size.isValid() || size.isEmpty()) size = window->size();
  return size;
}

// The window manager's frame: the window's own once it has one, else the main window's.
QMargins FrameMargins(const QWidget* window) {
  auto margins = [](const QWidget* w) {
    const QRect inner = w->geometry(), outer = w->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
  };
  if (window->isVisible() && window->frameGeometry() != window->geometry()) return margins(window);
  const QWidget* owner = KeptAreaOwner().data();
  if (owner && owner != window && owner->isVisible()) return margins(owner);
  return {};
}

// The remembered place (inner rectangle), while it lies on a screen; false when there is none.
// Final: the window is being shown and has its own size.
bool RestorePlace(QWidget* window, WindowSizing sizing, bool final) {
  QSettings settings = Settings();
  const QVariant pos = settings.value(Key(window, "pos"));
  if (!pos.canConvert<QPoint>()) return false;
  const QSize own = final ? window->size() : ShownSize(window);
  const QSize size =
      sizing == WindowSizing::Remembered ? settings.value(Key(window, "size"), own).toSize() : own;
  if (!size.isValid() || size.isEmpty()) return false;
  const std::vector<PlaceRect> screens = ScreenAreas();
  const PlaceRect remembered{pos.toPoint().x(), pos.toPoint().y(), size.width(), size.height()};
  if (!PlaceIsOnAScreen(remembered, screens)) return false;
  const PlaceRect fitted = PlaceFitted(remembered, screens);
  if (final || sizing == WindowSizing::Remembered)
    window->setGeometry(fitted.X, fitted.Y, fitted.W, fitted.H);
  else
    window->move(fitted.X, fitted.Y);
  return true;
}

// Centred on the window's screen, clear of the kept area where the screen has room.
void PlaceClearOfRows(QWidget* window, bool final) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const PlaceRect area = ToPlace(screen->availableGeometry());
  const QSize size = final ? window->size() : ShownSize(window);
  // The arithmetic is on the outer rectangle, title bar included; the window is then placed by
  // its inner one, which the platforms take as given even before the frame is known.
  const QMargins frame = FrameMargins(window);
  const QSize outer = size.grownBy(frame);
  const PlaceRect usual = PlaceCentred(area, outer.width(), outer.height());
  const bool mine = window == KeptAreaOwner().data();
  const PlaceRect kept = KeptArea() && !mine ? ToPlace(KeptArea()()) : PlaceRect{};
  const PlaceRect place = PlaceClearOf(usual, area, kept);
  if (final)
    window->setGeometry(place.X + frame.left(), place.Y + frame.top(), size.width(), size.height());
  else
    window->move(place.X, place.Y);
}

// Places a window for good as it is first shown (its size, and the main window's rows, are sure
// only then); from then on notes its moves and resizes and writes them a moment later (a drag
// sends many), when the window hides, or when the program ends.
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
    // The inner rectangle: the frame may differ at the next start.
    QSettings settings = Settings();
    settings.setValue(Key(window_, "pos"), window_->geometry().topLeft());
    if (sizing_ == WindowSizing::Remembered)
      settings.setValue(Key(window_, "size"), window_->geometry().size());
  }

  void PlaceForGood() {
    shown_ = true;
    placing_ = true;
    if (!RestorePlace(window_, sizing_, true)) PlaceClearOfRows(window_, true);
    placing_ = false;
  }

  static std::vector<PlaceKeeper*>& Keepers() {
    static std::vector<PlaceKeeper*> keepers;
    return keepers;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
      case QEvent::Show:
        if (!shown_) PlaceForGood();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        // Only where the window is seen: the program's own placing is no choice of the
        // operator's.
        if (!placing_ && window_->isVisible() && !window_->isMinimized() &&
            !window_->isMaximized()) {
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
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QWidget> window_;
  WindowSizing sizing_;
  QTimer timer_;
  bool dirty_ = false;
  bool shown_ = false;
  bool placing_ = false;
};

}  // namespace

void SetKeptClearArea(QWidget* owner, std::function<QRect()> area) {
  KeptAreaOwner() = owner;
  KeptArea() = std::move(area);
}

void PlaceWindow(QWidget* window, WindowSizing sizing) {
  auto* keeper = static_cast<PlaceKeeper*>(
      window->findChild<QObject*>(PlaceKeeper::kName, Qt::FindDirectChildrenOnly));
  if (!keeper) keeper = new PlaceKeeper(window, sizing);
  // Placed from its own show event, a window is placed for good at once; placed before it is
  // shown, it gets a first guess now and its place as it is shown.
  if (window->isVisible())
    keeper->PlaceForGood();
  else if (!RestorePlace(window, sizing, false))
    PlaceClearOfRows(window, false);
}

void SaveWindowPlaces() {
  for (PlaceKeeper* keeper : PlaceKeeper::Keepers()) keeper->Save();
}

}  // namespace tavrin
