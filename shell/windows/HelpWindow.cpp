#include "shell/windows/HelpWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include "shell/windows/Accessibility.h"
#include "shell/windows/GuiMisc.h"

namespace tavrin {

HelpWindow::HelpWindow(QWidget* owner)
    : QWidget(owner, Qt::Window), browser_(new QTextBrowser(this)) {
  setObjectName("HelpWindow");
  setWindowTitle("Tavrin Help");
  setWindowIcon(SuiteIcon("Tavrin"));
  SetAccessibleRole(this, QAccessible::Window);  // a plain widget would read as a filler
  browser_->setObjectName("HelpBrowser");
  browser_->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  browser_->setAccessibleName("Help page");
  resize(720, 560);
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
  // Esc closes the help as it closes the program's other secondary windows.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

HelpWindow* HelpWindow::Open(const std::string& helpFile, int context) {
  static QPointer<HelpWindow> window;
  // A modal window (the about box, the start-up confirmation, the position editor) blocks every
  // window but its own: the help it offers must belong to it to take clicks and scrolling.
  QWidget* modal = QApplication::activeModalWidget();
  if (window && window->parentWidget() != modal) delete window;
  if (!window) {
    window = new HelpWindow(modal);
    window->setAttribute(Qt::WA_DeleteOnClose);
    MiscCenterForm(window);
  }
  QString path = QString::fromStdString(helpFile);
  if (QFileInfo::exists(path)) {
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    if (context >= 0) url.setFragment(QString("context-%1").arg(context));
    window->browser_->setSource(url);
    if (context >= 0) window->browser_->scrollToAnchor(QString("context-%1").arg(context));
  } else {
    window->browser_->setPlainText("The help file " + path + " was not found.");
  }
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace tavrin
