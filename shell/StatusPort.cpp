#include "shell/StatusPort.h"

namespace tavrin {

namespace {

class NoStatus : public StatusPort {
 public:
  void ShowStatus() override {}
  void HideStatus() override {}
  void SetStatusText(const std::string&) override {}
};

NoStatus none;
StatusPort* current = &none;

}  // namespace

StatusPort& Status() {
  return *current;
}
void SetStatusPort(StatusPort* port) {
  current = port ? port : &none;
}

}  // namespace tavrin
