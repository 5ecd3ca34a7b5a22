#pragma once
// The program's help viewer: shows the help pages at a window's context or at their index.

#include <QWidget>
#include <string>

class QTextBrowser;

namespace tavrin {

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  // context < 0 shows the index. The pages mark each context with an anchor "context-N".
  static HelpWindow* Open(const std::string& helpFile, int context);
  QTextBrowser* Browser() const { return browser_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  explicit HelpWindow(QWidget* owner);
  QTextBrowser* browser_;
};

}  // namespace tavrin
