/*
 * Gives the program's windows their position, stacking, icon, text selection and F1 help. Icons
 * are painted at run time rather than loaded: a rounded square in the program's colour with the
 * first letter of its name, at three sizes, chosen by name from the suite table with the first
 * entry as fallback. MiscCenterForm and MiscAlwaysOnTop work on a window whether or not it is
 * shown yet.
 */
#include "shell/windows/GuiMisc.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <array>

#include "config/data/Paths.h"
#include "shell/Dialogs.h"
#include "shell/Misc.h"
#include "shell/Procedure.h"

namespace tavrin {

void MiscCenterForm(QWidget* window) {
  // Uses the window's own screen, or the primary screen when it has none; with no screen at all
  // the window is left where it is.
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  // A window not shown yet has no layout size: centre it by the size its layout will give it.
  QSize size;
  // A shown window uses its frame size; a fixed-size one (minimum equals maximum) uses that size;
  // otherwise it uses the size hint grown to the minimum, so a hint of 300x200 with a minimum of
  // 400x150 gives 400x200.
  if (window->isVisible())
    size = window->frameGeometry().size();
  else if (window->minimumSize() == window->maximumSize())
    size = window->minimumSize();
  else
    size = window->sizeHint().expandedTo(window->minimumSize());
  if (!size.isValid() || size.isEmpty()) size = window->size();
  // With an available area at (0,0) of 1920x1080 and a size of 400x200, the window moves to
  // (760,440).
  window->move(area.x() + (area.width() - size.width()) / 2,
               area.y() + (area.height() - size.height()) / 2);
}

void MiscAlwaysOnTop(bool flag, QWidget* window) {
  // Changing a window flag hides the widget, so the visibility and geometry are saved first, then
  // restored. The window is shown again without taking the focus, and the attribute is reset
  // afterwards so later shows activate it normally.
  const bool visible = window->isVisible();
  const QRect geometry = window->geometry();
  window->setWindowFlag(Qt::WindowStaysOnTopHint, flag);
  window->setAttribute(Qt::WA_ShowWithoutActivating, true);
  window->setGeometry(geometry);
  if (visible) window->show();  // changing the flags hides the window
  window->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

namespace {

struct SuiteProgram {
  const char* name;
  QColor color;
};

// The suite's programs and their icon colours; the first is the suite's main program.
const std::array<SuiteProgram, 20> kSuitePrograms = {{
    {"Kalvoran", QColor(40, 70, 140)},   {"Tavrin", QColor(200, 120, 20)},
    {"Kalvacq", QColor(30, 120, 60)},    {"Kalvstd", QColor(120, 40, 120)},
    {"Kalvmap", QColor(20, 120, 140)},   {"Kalvplot", QColor(160, 40, 40)},
    {"Kalvcal", QColor(90, 90, 30)},     {"Kalvmatrix", QColor(60, 60, 160)},
    {"Kalvscan", QColor(0, 100, 100)},   {"Kalvimage", QColor(130, 70, 20)},
    {"Kalvpha", QColor(70, 110, 170)},   {"Kalvdb", QColor(100, 100, 100)},
    {"Kalvsetup", QColor(150, 90, 120)}, {"Kalvtrace", QColor(30, 90, 40)},
    {"Kalvpeak", QColor(170, 110, 40)},  {"Kalvquant", QColor(50, 70, 110)},
    {"Kalvmount", QColor(90, 50, 140)},  {"Kalvmonitor", QColor(140, 30, 90)},
    {"Kalvremote", QColor(20, 80, 120)}, {"Kalvview", QColor(80, 120, 60)},
}};

QIcon PaintIcon(const SuiteProgram& program) {
  QIcon icon;
  for (int size : {16, 32, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(program.color);
    painter.setPen(Qt::NoPen);
    // At size 32 the corner radius is 6.4 and the letter is 20 pixels high (32*5/8 in integer
    // arithmetic); at size 16 they are 3.2 and 10.
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(size * 5 / 8);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(program.name[0]));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon SuiteIcon(const std::string& programName) {
  // The first table entry that MiscStringsAreSame matches wins. The icon is painted afresh on
  // every call.
  for (const auto& program : kSuitePrograms)
    if (MiscStringsAreSame(program.name, programName)) return PaintIcon(program);
  return PaintIcon(kSuitePrograms[0]);
}

void MiscLoadIcon(QWidget* window) {
  window->setWindowIcon(SuiteIcon(Paths().ProgramName));
}

void MiscSelectText(QWidget* control) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

void InstallContextHelp(QWidget* window, short context) {
  // The shortcut fires only while its own window is active. The context is stored as a property
  // and read back as an int at each press.
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F1), window);
  shortcut->setContext(Qt::WindowShortcut);
  shortcut->setProperty("helpContext", context);
  QObject::connect(shortcut, &QShortcut::activated, window,
                   [shortcut] { IOShowHelpContext(shortcut->property("helpContext").toInt()); });
}

}  // namespace tavrin
