/*
 * Implements the program's UI services with Qt: message, input, file and font dialogs, the busy
 * pointer, event pumping, the help window, detached processes and the end of the program. When
 * unattended_ is set, the dialogs show nothing: message boxes go to stderr and return their
 * default answer, and the others report a cancel. File dialogs turn the common-dialog filter
 * string and flags into QFileDialog settings. A message box marks its owner with
 * kReturningFromOwnBox once it closes.
 */
#include "shell/windows/QtUiServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <cstdlib>

#include "shell/ConsoleUi.h"
#include "shell/Dialogs.h"
#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/windows/GuiMisc.h"
#include "shell/windows/HelpWindow.h"
#include "shell/windows/WindowPlaces.h"

namespace tavrin {

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

QString DisplayText(const std::string& text) {
  QString t = Q(text);
  t.replace("\r\n", "\n");
  return t;
}

// A file dialog that keeps itself open on a name its flags refuse (for example a name in a
// directory that does not exist), saying why, so the user can correct it there.
class CheckedFileDialog : public QFileDialog {
 public:
  CheckedFileDialog(QWidget* parent, const QString& title, const QString& dir, int flags)
      : QFileDialog(parent, title, dir), flags_(flags) {}

  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const std::string refusal = FileDialogRefusal(files.first().toStdString(), flags_);
      if (!refusal.empty()) {
        QMessageBox::warning(this, windowTitle(), DisplayText(refusal));
        return;
      }
    }
    QFileDialog::accept();
  }

 private:
  int flags_;
};

}  // namespace

// The input alternates description and patterns, separated by '|'. For example, "Text files
// (*.txt)|*.txt;*.log" becomes "Text files (*.txt *.TXT *.log *.LOG)": the old parenthesised part
// is dropped, and each pattern gains its lower- and upper-case forms when they differ.
std::string QtFilterFromCommonDialog(const std::string& filter) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  std::string result;
  // Entries are read in pairs, so a trailing description with no patterns is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string description = parts[i];
    std::size_t paren = description.find(" (");
    if (paren != std::string::npos) description.resize(paren);
    std::string patterns;
    std::string pattern;
    auto add = [&](const std::string& p) {
      if (p.empty()) return;
      std::string lower = ToLower(p), upper = ToUpper(p);
      patterns += (patterns.empty() ? "" : " ") + p;
      // "*.*" gets no case variants, and when it is the only pattern it becomes "*" below.
      if (p == "*.*") return;
      if (lower != p) patterns += " " + lower;
      if (upper != p && upper != lower) patterns += " " + upper;
    };
    for (char c : parts[i + 1]) {
      if (c == ';') {
        add(pattern);
        pattern.clear();
      } else {
        pattern += c;
      }
    }
    add(pattern);
    if (patterns == "*.*") patterns = "*";
    if (!result.empty()) result += ";;";
    result += description + " (" + patterns + ")";
  }
  return result;
}

// Adds the extension only when the file-name part has no dot; otherwise the path is returned
// unchanged. In that case differs reports whether the existing extension differs from ext,
// ignoring case. For example, "data" with "txt" gives "data.txt"; "data.csv" stays as it is with
// differs true.
std::string ApplyDefaultExtension(const std::string& path, const std::string& ext, bool& differs) {
  differs = false;
  std::string name = MiscGetFileNameOnly(path);
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return path + "." + ext;
  differs = ToUpper(name.substr(dot + 1)) != ToUpper(ext);
  return path;
}

int QtUiServices::MsgBox(const std::string& text, int style, const std::string& title) {
  // Unattended, the box is written as one line to stderr and the default answer for the style is
  // returned, without any window.
  if (unattended_) {
    std::fprintf(stderr, "%s\n", MsgLine(text, style, title).c_str());
    std::fflush(stderr);
    return MsgDefaultAnswer(style);
  }
  // The box belongs to the active window, which may be null.
  QWidget* const owner = QApplication::activeWindow();
  QMessageBox box(owner);
  box.setWindowTitle(Q(title));
  box.setText(DisplayText(text));
  switch (style & 0x70) {
    case MB_CRITICAL:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_QUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_EXCLAMATION:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_INFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  std::vector<QMessageBox::StandardButton> buttons;
  switch (style & 7) {
    case MB_YESNO:
      buttons = {QMessageBox::Yes, QMessageBox::No};
      break;
    case MB_YESNOCANCEL:
      buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
      break;
    case 1:
      buttons = {QMessageBox::Ok, QMessageBox::Cancel};
      break;
    default:
      buttons = {QMessageBox::Ok};
      break;
  }
  for (auto b : buttons) box.addButton(b);
  // The second button becomes the default only with MB_DEFBUTTON2 and more than one button.
  std::size_t defaultIndex = (style & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[defaultIndex]);
  // Esc maps to the last button for single-button, style-1 and Yes/No/Cancel boxes; Yes/No boxes
  // get no escape button set.
  if (buttons.size() == 1 || (style & 7) == 1 || (style & 7) == MB_YESNOCANCEL)
    box.setEscapeButton(buttons.back());
  // The pointer must not stay an hourglass over a question.
  bool wasBusy = busy_;
  if (wasBusy) SetBusyPointer(false);
  box.exec();
  if (owner) owner->setProperty(kReturningFromOwnBox, true);
  if (wasBusy) SetBusyPointer(true);
  // A box closed without a standard button falls to the default case and returns IDOK.
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    case QMessageBox::Cancel:
      return IDCANCEL;
    default:
      return IDOK;
  }
}

bool QtUiServices::InputBox(const std::string& prompt, const std::string& title,
                            std::string& value) {
  // Unattended, the call returns false and leaves value untouched.
  if (unattended_) return false;
  bool ok = false;
  QString text = QInputDialog::getText(QApplication::activeWindow(), Q(title), DisplayText(prompt),
                                       QLineEdit::Normal, Q(value), &ok);
  if (ok) value = text.toStdString();
  return ok;
}

void QtUiServices::Beep() {
  QApplication::beep();
}

void QtUiServices::SetBusyPointer(bool busy) {
  // busy_ mirrors the single override cursor this pushes, so repeated calls with the same state do
  // not stack cursors; each set is matched by one restore.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void QtUiServices::DoEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtUiServices::WaitForEvents(int maxMs) {
  // A single-shot timer wakes the blocking event wait at the latest after maxMs.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(maxMs);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

FileDialogResult QtUiServices::FileDialog(const FileDialogRequest& request) {
  // The default-constructed result is returned when unattended, when the dialog is cancelled, or
  // when nothing is selected.
  FileDialogResult result;
  if (unattended_) return result;
  CheckedFileDialog dialog(QApplication::activeWindow(), Q(request.title), Q(request.initialDir),
                           request.flags);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // OFN_FILEMUSTEXIST restricts the choice to existing files. Without OFN_OVERWRITEPROMPT,
  // overwrite confirmation is turned off.
  dialog.setFileMode((request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                         : QFileDialog::AnyFile);
  if (!(request.flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  QStringList filters = Q(QtFilterFromCommonDialog(request.filter)).split(";;");
  dialog.setNameFilters(filters);
  // filterIndex counts from 1; a value outside the filter list leaves Qt's choice in place.
  if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
    dialog.selectNameFilter(filters[request.filterIndex - 1]);
  if (!request.fileName.empty()) dialog.selectFile(Q(request.fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return result;
  bool differs = false;
  result.path = ApplyDefaultExtension(dialog.selectedFiles().first().toStdString(),
                                      request.defaultExt, differs);
  // OFN_EXTENSIONDIFFERENT is the only flag ever reported back.
  result.flags = differs ? OFN_EXTENSIONDIFFERENT : 0;
  result.cancelled = false;
  return result;
}

bool QtUiServices::FontDialog(FontChoice& font) {
  if (unattended_) return false;
  QFont initial(Q(font.name), font.size);
  initial.setBold(font.bold);
  initial.setItalic(font.italic);
  initial.setUnderline(font.underline);
  initial.setStrikeOut(font.strikethru);
  bool ok = false;
  QFont chosen = QFontDialog::getFont(&ok, initial, QApplication::activeWindow());
  if (!ok) return false;
  font.name = chosen.family().toStdString();
  // A chosen font with no point size (one sized in pixels) keeps the previous size.
  font.size = chosen.pointSize() > 0 ? chosen.pointSize() : font.size;
  font.bold = chosen.bold();
  font.italic = chosen.italic();
  font.underline = chosen.underline();
  font.strikethru = chosen.strikeOut();
  return true;
}

void QtUiServices::ShowHelp(const std::string& helpFile, int context) {
  if (unattended_) return;
  HelpWindow::Open(helpFile, context);
}

long long QtUiServices::StartProcess(const std::string& program,
                                     const std::vector<std::string>& args, std::string& error) {
  QProcess process;
  process.setProgram(Q(program));
  QStringList arguments;
  for (const auto& a : args) arguments << Q(a);
  process.setArguments(arguments);
  qint64 pid = 0;
  if (!process.startDetached(&pid)) {
    error = process.errorString().toStdString();
    if (error.empty() || error == "Unknown error") error = "File not found: " + program;
    return 0;
  }
  return pid;
}

void QtUiServices::EndProgram(int exitCode) {
  // Flushes the disk log, saves the window places and flushes all C streams, then _Exit ends the
  // process without running destructors or atexit handlers; the call never returns.
  IOFlushDiskLog();
  SaveWindowPlaces();
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace tavrin
