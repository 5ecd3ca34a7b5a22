#include "shell/windows/LogTextEdit.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QTextCursor>

namespace tavrin {

LogTextEdit::LogTextEdit(QWidget* parent) : QTextEdit(parent) {
  setObjectName("TextLog");
  setAccessibleName("Log window");
  setAcceptRichText(false);
  setLineWrapMode(QTextEdit::NoWrap);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

std::size_t LogTextEdit::TextLength() const {
  // The document counts a trailing paragraph separator that is not part of the text.
  int count = document()->characterCount() - 1;
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void LogTextEdit::DeleteFromStart(std::size_t count) {
  QTextCursor cursor(document());
  cursor.setPosition(0);
  cursor.setPosition(static_cast<int>(std::min(count, TextLength())), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

void LogTextEdit::SetInsertFont(const FontChoice& font) {
  QTextCursor cursor = textCursor();
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  // A font that is not installed falls back to the platform's fixed-pitch font.
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (!font.name.empty() && QFontDatabase::hasFamily(QString::fromStdString(font.name)))
    f.setFamily(QString::fromStdString(font.name));
  if (font.size > 0) f.setPointSize(font.size);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setStrikeOut(font.strikethru);
  format.setFont(f);
  cursor.setCharFormat(format);
  setTextCursor(cursor);
  setCurrentCharFormat(format);
}

void LogTextEdit::InsertAtEnd(const std::string& text) {
  QString t = QString::fromStdString(text);
  t.replace("\r\n", "\n");
  QTextCursor cursor = textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(t, currentCharFormat());
  setTextCursor(cursor);
  ensureCursorVisible();
}

void LogTextEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    IOSendLog(13);
  } else if (text.size() == 1 && text[0].unicode() >= 8 && text[0].unicode() < 256) {
    IOSendLog(text[0].unicode());
  }
  QTextEdit::keyPressEvent(event);
}

}  // namespace tavrin
