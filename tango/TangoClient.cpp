// The one translation unit that includes the TANGO library's header (it is slow to compile and
// its exceptions must not reach the rest of the program).

#include "tango/TangoClient.h"

#include <tango.h>

#include <map>
#include <optional>

namespace tavrin::tango {

namespace {

// The library's error stack as one text, most specific first, without repeats.
std::string Describe(const Tango::DevFailed& e) {
  std::string text;
  for (CORBA::ULong i = 0; i < e.errors.length(); ++i) {
    std::string desc = e.errors[i].desc.in();
    while (!desc.empty() && (desc.back() == '\n' || desc.back() == ' ')) desc.pop_back();
    // A description already found anywhere in the text, even inside a longer one, is dropped: the
    // stack "connection refused", "refused" gives just "connection refused".
    if (desc.empty() || text.find(desc) != std::string::npos) continue;
    if (!text.empty()) text += " / ";
    text += desc;
  }
  // Reached when the stack is empty or every entry was blank after the trailing newlines and
  // spaces were trimmed.
  return text.empty() ? "TANGO error without description" : text;
}

// Runs work and turns any TANGO or CORBA failure into a TangoError.
template <class Work>
auto Guard(Work work) -> decltype(work()) {
  // The DevFailed handler comes before the general CORBA one, so a TANGO failure carries its whole
  // error stack rather than only an exception name. A TangoError thrown inside work passes through
  // unchanged.
  try {
    return work();
  } catch (const Tango::DevFailed& e) {
    throw TangoError(Describe(e));
  } catch (const CORBA::Exception& e) {
    throw TangoError(std::string("communication failure (") + e._name() + ")");
  }
}

Value ToValue(Tango::DeviceAttribute& a) {
  Value v;
  if (a.is_empty()) throw TangoError("attribute " + a.get_name() + " has no value");
  const int type = a.get_type();
  // A scalar has dim_x 1 and dim_y 0; any other shape is kept as a full list in Numbers.
  const auto spectrum = a.get_dim_x() != 1 || a.get_dim_y() != 0;
  switch (type) {
    case Tango::DEV_STATE: {
      Tango::DevState s;
      a >> s;
      // Library states past the enum's last entry become Unknown, which keeps StateName's table
      // lookup in range.
      v.State = static_cast<DeviceState>(std::min<int>(s, static_cast<int>(DeviceState::Unknown)));
      return v;
    }
    case Tango::DEV_BOOLEAN: {
      std::vector<Tango::DevBoolean> b;
      a >> b;
      for (auto x : b) v.Numbers.push_back(x ? 1.0 : 0.0);
      break;
    }
    case Tango::DEV_DOUBLE: {
      std::vector<Tango::DevDouble> d;
      a >> d;
      v.Numbers.assign(d.begin(), d.end());
      break;
    }
    case Tango::DEV_FLOAT: {
      std::vector<Tango::DevFloat> d;
      a >> d;
      v.Numbers.assign(d.begin(), d.end());
      break;
    }
    case Tango::DEV_LONG: {
      std::vector<Tango::DevLong> d;
      a >> d;
      v.Numbers.assign(d.begin(), d.end());
      break;
    }
    case Tango::DEV_SHORT: {
      std::vector<Tango::DevShort> d;
      a >> d;
      v.Numbers.assign(d.begin(), d.end());
      break;
    }
    default:
      throw TangoError("attribute " + a.get_name() + " is of a type this program does not read");
  }
  // A scalar attribute that is also written reads its set value second: the first is the read.
  if (!v.Numbers.empty()) v.Number = v.Numbers.front();
  // A written scalar double answers [read, set], say [2.5, 3.0]: Number is 2.5 and Numbers is cut
  // to [2.5]. A spectrum keeps every element, and Number is its first.
  if (!spectrum && !v.Numbers.empty()) v.Numbers.resize(1);
  return v;
}

}  // namespace

const char* StateName(DeviceState state) {
  static const char* const names[] = {"ON",      "OFF",    "CLOSE",   "OPEN",   "INSERT",
                                      "EXTRACT", "MOVING", "STANDBY", "FAULT",  "INIT",
                                      "RUNNING", "ALARM",  "DISABLE", "UNKNOWN"};
  // The 14 names follow DeviceState's order one for one; the index is valid only for values inside
  // the enum.
  return names[static_cast<int>(state)];
}

// Per-device state kept across calls: the proxy once connected, each attribute's and command's
// type once asked, and at most one outstanding asynchronous read and one command, held by their
// request ids.
struct Device::Impl {
  int timeoutMs = 0;
  std::unique_ptr<Tango::DeviceProxy> proxy;
  std::map<std::string, int> attributeTypes;
  std::map<std::string, int> commandTypes;
  std::optional<long> pendingRead;
  std::optional<long> pendingCommand;

  // When the constructor throws, proxy stays null, so the next call tries to connect again. The
  // time-out is set only on the proxy that is created.
  Tango::DeviceProxy& Proxy(const std::string& name) {
    if (!proxy) {
      // The library connects here; a server that is down is tried again at the next call.
      proxy = std::make_unique<Tango::DeviceProxy>(name.c_str());
      proxy->set_timeout_millis(timeoutMs);
    }
    return *proxy;
  }
};

Device::Device(std::string name, int timeoutMs)
    : name_(std::move(name)), impl_(std::make_unique<Impl>()) {
  impl_->timeoutMs = timeoutMs;
}

// Exceptions are swallowed here because a destructor must not throw.
Device::~Device() {
  // A request still pending is dropped; the library must not keep its answer.
  try {
    if (impl_->proxy && impl_->pendingRead)
      impl_->proxy->cancel_asynch_request(*impl_->pendingRead);
    if (impl_->proxy && impl_->pendingCommand)
      impl_->proxy->cancel_asynch_request(*impl_->pendingCommand);
  } catch (...) {
  }
}

void Device::Ping() {
  // The ping's round-trip time is discarded; only whether it fails matters.
  Guard([&] { (void)impl_->Proxy(name_).ping(); });
}

Value Device::Read(const std::string& attribute) {
  return Guard([&] {
    std::unique_ptr<Tango::DeviceAttribute> a(
        new Tango::DeviceAttribute(impl_->Proxy(name_).read_attribute(attribute.c_str())));
    return ToValue(*a);
  });
}

void Device::Write(const std::string& attribute, double value) {
  Guard([&] {
    Tango::DeviceProxy& p = impl_->Proxy(name_);
    // The first write to an attribute asks the server for its type and keeps the answer for later
    // writes. A failed query stores nothing, so the next write asks again.
    auto found = impl_->attributeTypes.find(attribute);
    if (found == impl_->attributeTypes.end())
      found = impl_->attributeTypes
                  .emplace(attribute, p.get_attribute_config(std::string(attribute)).data_type)
                  .first;
    Tango::DeviceAttribute a;
    std::string name = attribute;
    a.set_name(name);
    switch (found->second) {
      case Tango::DEV_DOUBLE:
        a << static_cast<Tango::DevDouble>(value);
        break;
      case Tango::DEV_FLOAT:
        a << static_cast<Tango::DevFloat>(value);
        break;
      case Tango::DEV_LONG:
        // Integer types are rounded half away from zero: 2.5 sends 3 and -2.5 sends -3.
        a << static_cast<Tango::DevLong>(std::lround(value));
        break;
      case Tango::DEV_SHORT:
        a << static_cast<Tango::DevShort>(std::lround(value));
        break;
      case Tango::DEV_BOOLEAN:
        // Any non-zero number writes true.
        a << static_cast<Tango::DevBoolean>(value != 0.0);
        break;
      default:
        throw TangoError("attribute " + attribute + " is of a type this program does not write");
    }
    p.write_attribute(a);
  });
}

void Device::Command(const std::string& command) {
  Guard([&] { (void)impl_->Proxy(name_).command_inout(command.c_str()); });
}

void Device::Command(const std::string& command, double argument) {
  Guard([&] {
    Tango::DeviceProxy& p = impl_->Proxy(name_);
    // Like Write, the command's argument type is asked once and cached by command name.
    auto found = impl_->commandTypes.find(command);
    if (found == impl_->commandTypes.end())
      found =
          impl_->commandTypes.emplace(command, p.command_query(std::string(command)).in_type).first;
    Tango::DeviceData d;
    switch (found->second) {
      case Tango::DEV_DOUBLE:
        d << static_cast<Tango::DevDouble>(argument);
        break;
      case Tango::DEV_FLOAT:
        d << static_cast<Tango::DevFloat>(argument);
        break;
      case Tango::DEV_LONG:
        d << static_cast<Tango::DevLong>(std::lround(argument));
        break;
      case Tango::DEV_SHORT:
        d << static_cast<Tango::DevShort>(std::lround(argument));
        break;
      default:
        throw TangoError("command " + command + " does not take a number");
    }
    (void)p.command_inout(command.c_str(), d);
  });
}

// The argument is always sent as a DevLong, whatever the command's declared type; 3.6 sends 4.
std::vector<double> Device::Query(const std::string& command, double argument) {
  return Guard([&] {
    Tango::DeviceData d;
    d << static_cast<Tango::DevLong>(std::lround(argument));
    Tango::DeviceData answer = impl_->Proxy(name_).command_inout(command.c_str(), d);
    std::vector<double> values;
    answer >> values;
    return values;
  });
}

void Device::Command(const std::string& command, const std::vector<std::string>& argument) {
  Guard([&] {
    Tango::DeviceData d;
    std::vector<std::string> copy = argument;
    d << copy;
    (void)impl_->Proxy(name_).command_inout(command.c_str(), d);
  });
}

// Starting a new read cancels one still pending, so only the newest request's id is kept and a
// later FinishRead collects that one.
void Device::StartRead(const std::vector<std::string>& attributes) {
  Guard([&] {
    Tango::DeviceProxy& p = impl_->Proxy(name_);
    if (impl_->pendingRead) {
      p.cancel_asynch_request(*impl_->pendingRead);
      impl_->pendingRead.reset();
    }
    std::vector<std::string> names = attributes;
    impl_->pendingRead = p.read_attributes_asynch(names);
  });
}

std::vector<Value> Device::FinishRead() {
  return Guard([&] {
    // Also thrown when the proxy was never created, since StartRead sets pendingRead only after
    // connecting.
    if (!impl_->pendingRead || !impl_->proxy) throw TangoError("no read was started");
    const long id = *impl_->pendingRead;
    // The id is cleared before waiting, so after a failure or time-out a second FinishRead reports
    // that no read was started until StartRead runs again.
    impl_->pendingRead.reset();
    std::unique_ptr<std::vector<Tango::DeviceAttribute>> answer;
    try {
      answer.reset(impl_->proxy->read_attributes_reply(id, impl_->timeoutMs));
    } catch (const Tango::AsynReplyNotArrived&) {
      // An answer that has not arrived is cancelled so the library does not keep it; the caller
      // sees a time-out naming the milliseconds waited, e.g. "no answer within 3000 ms".
      impl_->proxy->cancel_asynch_request(id);
      throw TangoError("no answer within " + std::to_string(impl_->timeoutMs) + " ms");
    }
    std::vector<Value> values;
    // Any value ToValue cannot read fails the whole batch with that attribute's message.
    for (Tango::DeviceAttribute& a : *answer) values.push_back(ToValue(a));
    return values;
  });
}

// Same single-pending rule as StartRead: a command still outstanding is cancelled first.
void Device::StartCommand(const std::string& command) {
  Guard([&] {
    Tango::DeviceProxy& p = impl_->Proxy(name_);
    if (impl_->pendingCommand) {
      p.cancel_asynch_request(*impl_->pendingCommand);
      impl_->pendingCommand.reset();
    }
    impl_->pendingCommand = p.command_inout_asynch(command.c_str());
  });
}

void Device::FinishCommand() {
  Guard([&] {
    if (!impl_->pendingCommand || !impl_->proxy) throw TangoError("no command was started");
    const long id = *impl_->pendingCommand;
    // Cleared before waiting, as in FinishRead, so every path leaves no command pending.
    impl_->pendingCommand.reset();
    try {
      (void)impl_->proxy->command_inout_reply(id, impl_->timeoutMs);
    } catch (const Tango::AsynReplyNotArrived&) {
      // A late reply is cancelled before reporting the time-out, exactly as for reads.
      impl_->proxy->cancel_asynch_request(id);
      throw TangoError("no answer within " + std::to_string(impl_->timeoutMs) + " ms");
    }
  });
}

}  // namespace tavrin::tango
