// Pieces that scripts/bench times against baselines run in the same way on the same machine:
//   log-queue N    N lines through the log queue into the log window, dumped as its timer would
//   log-bare N     the same text appended straight to a bare QPlainTextEdit
//   idle-label     a bare window rewriting one label five times a second, until killed
//   bus-echo       a bare Qt D-Bus object (org.kalvoran.TavrinBench, /Echo, method Ping) on the
//                  session bus, until killed: the baseline of the scripting interface's figures
//   log-memory N   N more lines through the log queue into a log window already filled to its
//                  size (LogWindowBufferSize), trimmed as it goes
//   log-memory-bare N  the same text into a bare QPlainTextEdit that keeps no undo history,
//                  trimmed in the same way
// The log pieces print the milliseconds they took; the memory pieces print how much the heap
// grew over the N lines and how much the log held at the end, in bytes.

#include <malloc.h>
#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/data/Settings.h"
#include "shell/IO.h"
#include "shell/windows/LogTextEdit.h"

namespace {

std::string Line(int i) {
  return "Motor " + std::to_string(i % 12 + 1) + " position: " + std::to_string(i * 7 % 100000) +
         " steps, spectrometer moved";
}

// Lines are dumped in groups, as the log timer finds them queued.
constexpr int kLinesPerDump = 50;

long long LogQueue(int lines) {
  using namespace tavrin;
  LogTextEdit view;
  Log().View = &view;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < lines; ++i) {
    IOWriteLog(Line(i));
    if (i % kLinesPerDump == kLinesPerDump - 1 && !IODumpLog()) return -1;
  }
  if (!IODumpLog()) return -1;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start);
  Log().View = nullptr;
  return ms.count();
}

long long LogBare(int lines) {
  QPlainTextEdit view;
  auto start = std::chrono::steady_clock::now();
  QString chunk;
  for (int i = 0; i < lines; ++i) {
    chunk += QString::fromStdString(Line(i)) + "\n";
    if (i % kLinesPerDump == kLinesPerDump - 1) {
      view.moveCursor(QTextCursor::End);
      view.insertPlainText(chunk);
      chunk.clear();
    }
  }
  view.insertPlainText(chunk);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start);
  return ms.count();
}

// The heap in use, from the allocator's own count: unlike the resident size it falls again
// when memory is given back.
long long HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
}

void PrintMemory(long long grown, long long held) {
  std::printf("%lld %lld\n", grown, held);
}

// Fills the log to its size, then measures lines more.
void LogMemory(int lines) {
  using namespace tavrin;
  const long long empty = HeapInUse();
  {
    LogTextEdit view;
    Log().View = &view;
    const auto size = static_cast<std::size_t>(Ini().LogWindowBufferSize);
    int i = 0;
    auto write = [&](int count) {
      for (int k = 0; k < count; ++k, ++i) {
        IOWriteLog(Line(i));
        if (i % kLinesPerDump == kLinesPerDump - 1) (void)IODumpLog();
      }
      (void)IODumpLog();
      QCoreApplication::processEvents();
    };
    while (view.TextLength() <= size) write(kLinesPerDump);
    write(kLinesPerDump * 20);  // past the first trims
    const long long full = HeapInUse();
    write(lines);
    PrintMemory(HeapInUse() - full, HeapInUse() - empty);
    Log().View = nullptr;
  }
}

// The same lines into a bare box without undo, trimmed as the log queue trims.
void LogMemoryBare(int lines) {
  const long long empty = HeapInUse();
  {
    QPlainTextEdit view;
    view.setUndoRedoEnabled(false);
    view.setLineWrapMode(QPlainTextEdit::NoWrap);
    const int size = tavrin::Ini().LogWindowBufferSize;
    int i = 0;
    auto write = [&](int count) {
      QString chunk;
      for (int k = 0; k < count; ++k, ++i) {
        chunk += QString::fromStdString(Line(i)) + "\n";
        if (i % kLinesPerDump == kLinesPerDump - 1 || k == count - 1) {
          QTextCursor cursor(view.document());
          if (view.document()->characterCount() - 1 > size) {
            cursor.setPosition(0);
            cursor.setPosition(4000, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
          }
          cursor.movePosition(QTextCursor::End);
          cursor.insertText(chunk);
          chunk.clear();
        }
      }
      QCoreApplication::processEvents();
    };
    while (view.document()->characterCount() - 1 <= size) write(kLinesPerDump);
    write(kLinesPerDump * 20);
    const long long full = HeapInUse();
    write(lines);
    PrintMemory(HeapInUse() - full, HeapInUse() - empty);
  }
}

// Answers Ping and nothing else.
class Echo : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kalvoran.TavrinBench")
 public slots:
  int Ping() { return 1; }
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  const int lines = argc > 2 ? std::atoi(argv[2]) : 100000;
  if (mode == "log-queue") {
    std::printf("%lld\n", LogQueue(lines));
    return 0;
  }
  if (mode == "log-bare") {
    std::printf("%lld\n", LogBare(lines));
    return 0;
  }
  if (mode == "log-memory") {
    LogMemory(lines);
    return 0;
  }
  if (mode == "log-memory-bare") {
    LogMemoryBare(lines);
    return 0;
  }
  if (mode == "idle-label") {
    QLabel label;
    label.show();
    int count = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout,
                     [&] { label.setText(QString("Position %1").arg(++count)); });
    timer.start(200);
    return app.exec();
  }
  if (mode == "bus-echo") {
    Echo echo;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject("/Echo", &echo, QDBusConnection::ExportAllSlots) ||
        !bus.registerService("org.kalvoran.TavrinBench")) {
      std::fputs("tavrin_bench: the session bus is not available\n", stderr);
      return 1;
    }
    return app.exec();
  }
  std::fputs(
      "usage: tavrin_bench log-queue|log-bare|log-memory|log-memory-bare [LINES] | idle-label | "
      "bus-echo\n",
      stderr);
  return 2;
}

#include "TavrinBench.moc"
