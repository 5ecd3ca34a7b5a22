#include "shell/windows/HelpWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include "shell/windows/GuiMisc.h"

namespace tavrin {

HelpWindow::HelpWindow(QWidget* owner)
    : QWidget(owner, Qt::Window), browser_(new QTextBrowser(this)) {
  setObjectName("HelpWindow");
  setWindowTitle("Tavrin Help");
  setWindowIcon(SuiteIcon("Tavrin"));
  browser_->setObjectName("HelpBrowser");
  browser_->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(720, 560);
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
