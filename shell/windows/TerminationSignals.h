#pragma once
// SIGTERM and SIGHUP (the desktop session logging out, a service manager stopping the program)
// must end the program through its normal shut-down, not kill it mid-step. The signal handler
// only writes the signal number into a pipe; the event loop reads it there and calls the
// handler given here, between two events like any other.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tavrin {

class TerminationSignals : public QObject {
 public:
  // Installs the handlers of SIGTERM and SIGHUP; onSignal runs on the event loop for each.
  explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

 private:
  void Readable();

  std::function<void(int)> onSignal_;
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  bool handled_ = false;
};

}  // namespace tavrin
