#pragma once
// The log window: an editable text box that the log queue appends to and whose typed keys
// also go to the disk log.

#include <QPlainTextEdit>
#include <QTextCharFormat>

#include "shell/IO.h"

namespace tavrin {

// A plain-text box: it lays out each line on its own, so appending at the end and trimming at
// the start cost the size of the change, not of the whole log. Each insertion still carries the
// log font as a character format. It keeps no undo history: the log would otherwise hold every
// line ever appended and trimmed in memory, however little of it is shown.
class LogTextEdit : public QPlainTextEdit, public LogView {
  Q_OBJECT
 public:
  // The longest line shown; a longer one is shown cut, with an ellipsis (the disk log keeps it
  // whole). Laying out a line costs time with its length at every change of it.
  static constexpr std::size_t kMaxLineCharacters = 4000;

  explicit LogTextEdit(QWidget* parent = nullptr);

  std::size_t TextLength() const override;
  // Removes count characters and the rest of the line they end in: a line cut at its start
  // would be laid out again.
  void DeleteFromStart(std::size_t count) override;
  void SetInsertFont(const FontChoice& font) override;
  void InsertAtEnd(const std::string& text) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The format made for the last font asked for: the font database is asked only when the
  // font changes, not at every dump of the queue.
  const QTextCharFormat& FormatFor(const FontChoice& font);
  // Caret at the end, without a selection, inserting with format.
  void CaretAtEnd(const QTextCharFormat& format);

  FontChoice madeFor_;
  bool made_ = false;
  QTextCharFormat format_;
};

}  // namespace tavrin
