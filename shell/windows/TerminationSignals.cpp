#include "shell/windows/TerminationSignals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <stdexcept>

namespace tavrin {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// The handler writes the signal number into this pipe; the program reads it there.
int pipeEnds[2] = {-1, -1};
// The pipe's write end, the only thing the handler touches.
volatile sig_atomic_t writeEnd = -1;
// The first signal taken from the pipe.
int received = 0;

void OnSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (writeEnd >= 0) {
    [[maybe_unused]] ssize_t written = ::write(writeEnd, &number, 1);
  }
  errno = saved;
}

void Drain() {
  unsigned char number = 0;
  while (pipeEnds[0] >= 0 && ::read(pipeEnds[0], &number, 1) == 1)
    if (received == 0) received = number;
}

}  // namespace

void InstallTerminationHandlers() {
  if (pipeEnds[0] >= 0) return;
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  writeEnd = pipeEnds[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) ::sigaction(s, &action, nullptr);
}

int TerminationSignalReceived() {
  Drain();
  return received;
}

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  InstallTerminationHandlers();
  notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Readable(); });
  // A signal already taken from the pipe is handled as soon as the event loop runs.
  if (received != 0)
    QMetaObject::invokeMethod(
        this, [this] { Readable(); }, Qt::QueuedConnection);
}

TerminationSignals::~TerminationSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) ::sigaction(s, &action, nullptr);
  writeEnd = -1;
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
  received = 0;
}

void TerminationSignals::Readable() {
  Drain();
  // The shut-down runs once; a second signal during it changes nothing.
  if (received == 0 || handled_) return;
  handled_ = true;
  if (onSignal_) onSignal_(received);
}

}  // namespace tavrin
