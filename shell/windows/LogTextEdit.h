#pragma once
// The log window: an editable text box that the log queue appends to and whose typed keys
// also go to the disk log.

#include <QTextEdit>

#include "shell/IO.h"

namespace tavrin {

class LogTextEdit : public QTextEdit, public LogView {
  Q_OBJECT
 public:
  explicit LogTextEdit(QWidget* parent = nullptr);

  std::size_t TextLength() const override;
  void DeleteFromStart(std::size_t count) override;
  void SetInsertFont(const FontChoice& font) override;
  void InsertAtEnd(const std::string& text) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tavrin
