#include "shell/windows/LogTextEdit.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

#include "shell/Utf8Text.h"

namespace tavrin {

namespace {

bool SameFont(const FontChoice& a, const FontChoice& b) {
  return a.name == b.name && a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
         a.underline == b.underline && a.strikethru == b.strikethru;
}

}  // namespace

LogTextEdit::LogTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName("TextLog");
  setAccessibleName("Log window");
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab moves on to the next control: a typed tab character would only push the log sideways.
  setTabChangesFocus(true);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Undo would keep every appended and trimmed line; the Edit menu offers no undo either.
  setUndoRedoEnabled(false);
}

std::size_t LogTextEdit::TextLength() const {
  // The document counts a trailing paragraph separator that is not part of the text.
  int count = document()->characterCount() - 1;
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void LogTextEdit::DeleteFromStart(std::size_t count) {
  int end = static_cast<int>(std::min(count, TextLength()));
  // On to the start of the next line, when there is one.
  const QTextBlock block = document()->findBlock(end);
  if (end > block.position() && block.next().isValid()) end = block.next().position();
  QTextCursor cursor(document());
  cursor.setPosition(0);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

const QTextCharFormat& LogTextEdit::FormatFor(const FontChoice& font) {
  if (made_ && SameFont(font, madeFor_)) return format_;
  // A font that is not installed falls back to the platform's fixed-pitch font.
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (!font.name.empty() && QFontDatabase::hasFamily(QString::fromStdString(font.name)))
    f.setFamily(QString::fromStdString(font.name));
  if (font.size > 0) f.setPointSize(font.size);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setStrikeOut(font.strikethru);
  format_ = QTextCharFormat();
  format_.setFont(f);
  madeFor_ = font;
  made_ = true;
  return format_;
}

void LogTextEdit::CaretAtEnd(const QTextCharFormat& format) {
  QTextCursor cursor = textCursor();
  // Moving the caret makes the box find it a place on screen; skip that when it is there.
  if (cursor.hasSelection() || !cursor.atEnd()) {
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
  }
  if (currentCharFormat() != format) setCurrentCharFormat(format);
}

void LogTextEdit::SetInsertFont(const FontChoice& font) {
  CaretAtEnd(FormatFor(font));
}

void LogTextEdit::InsertAtEnd(const std::string& text) {
  QString t = QString::fromStdString(Utf8ShortenedLines(text, kMaxLineCharacters));
  t.replace("\r\n", "\n");
  const QTextCharFormat format = currentCharFormat();
  QTextCursor cursor = textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(t, format);
  setTextCursor(cursor);
  ensureCursorVisible();
}

void LogTextEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // A key that cannot reach the disk log has said so; typing goes on.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    (void)IOSendLog(13);
  } else if (text.size() == 1 && text[0].unicode() >= 8 && text[0].unicode() < 256) {
    (void)IOSendLog(text[0].unicode());
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace tavrin
