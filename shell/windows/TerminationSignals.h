#pragma once
// SIGTERM and SIGHUP (the desktop session logging out, a service manager stopping the program)
// must end the program through its normal shut-down, not kill it mid-step. The signal handler
// only writes the signal number into a pipe; the event loop reads it there and calls the
// handler given here, between two events like any other.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tavrin {

// Installs the handlers of SIGTERM and SIGHUP (once; later calls do nothing). The program calls
// it first of all: a signal that comes while it starts is kept instead of killing it.
void InstallTerminationHandlers();
// The first signal received so far, 0 for none. Before the main window exists there is nothing
// to save, and start-up ends cleanly when this is set.
int TerminationSignalReceived();

class TerminationSignals : public QObject {
 public:
  // Installs the handlers of SIGTERM and SIGHUP if not yet done; onSignal runs on the event loop
  // for the first signal, also for one received before.
  explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  void Readable();

  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
  bool handled_ = false;
};

}  // namespace tavrin
