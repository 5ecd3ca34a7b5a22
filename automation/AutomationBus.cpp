/*
 * Translates session-bus calls into calls on the Automation logic and its replies back into bus
 * messages. handleMessage only queues each call, and a queued AnswerWaiting later drains the queue
 * in rounds of about five milliseconds, sending each call through Answer to CallProperties or
 * CallMethod, which ask logic_ and reply through Reply and Send. The constructor hooks the logic's
 * PropertiesChanged and MoveFinished callbacks, and the destructor unhooks them. Signals go out
 * only after Start has registered the object and the name. Ended moves also answer the WaitForMove
 * calls held in waits_.
 */
#include "automation/AutomationBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <utility>

#include "shell/NumberText.h"
#include "shell/Utf8Text.h"

namespace tavrin {

namespace {

const char* const kService = "org.kalvoran.Tavrin";
const char* const kPath = "/org/kalvoran/Tavrin";
const char* const kInterface = "org.kalvoran.Tavrin1";
const char* const kPropertiesInterface = "org.freedesktop.DBus.Properties";
// GetAll walks this list, so every name here must be one that PropertyValue knows and introspect
// declares; otherwise GetAll would put an invalid value into its reply.
const char* const kPropertyNames[] = {"MotorNames", "Positions", "Crystals", "MoveRunning",
                                      "BeamBlanked"};

// How long one round of the event loop answers waiting calls before it lets the timers and the
// windows have their turn: well under a tick of the position timer.
constexpr qint64 kRoundMilliseconds = 5;
// How much of a name from a client an error message shows.
constexpr std::size_t kEchoCharacters = 64;

QStringList ToStrings(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) out << QString::fromStdString(s);
  return out;
}

// Text a client sent is cut to kEchoCharacters by Utf8Shortened before it goes into an error
// message, so a very long name is not echoed back whole.
QString Echo(const QString& text) {
  return QString::fromStdString(Utf8Shortened(text.toStdString(), kEchoCharacters));
}

// A property's value, or an invalid QVariant for a name that is none.
QVariant PropertyValue(const AutomationState& state, const QString& name) {
  if (name == "MotorNames") return ToStrings(state.MotorNames);
  if (name == "Positions")
    return QVariant::fromValue(QList<double>(state.Positions.begin(), state.Positions.end()));
  if (name == "Crystals") return ToStrings(state.Crystals);
  if (name == "MoveRunning") return state.MoveRunning;
  if (name == "BeamBlanked") return state.BeamBlanked;
  return {};
}

// An empty interface name counts as ours, because a bus call may name only its member.
bool OurInterface(const QString& interface) {
  return interface.isEmpty() || interface == kInterface;
}

}  // namespace

AutomationBus::AutomationBus(Automation& logic, QObject* parent)
    : QDBusVirtualObject(parent), logic_(logic) {
  // Both callbacks capture this, which is why the destructor sets them back to null before the
  // object goes.
  logic_.PropertiesChanged = [this](const std::vector<std::string>& names) {
    AnnounceChanges(names);
  };
  logic_.MoveFinished = [this](bool succeeded, const std::string& message) {
    const QString text = QString::fromStdString(message);
    // Before Start succeeds there is nobody to signal, but EndWaits still runs so that no waiting
    // call is left without an answer.
    if (registered_) {
      QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "MoveFinished");
      signal << succeeded << text;
      QDBusConnection::sessionBus().send(signal);
    }
    EndWaits(succeeded, text);
  };
}

AutomationBus::~AutomationBus() {
  logic_.PropertiesChanged = nullptr;
  logic_.MoveFinished = nullptr;
  // When Start never succeeded, neither the object nor the name is held, so there is nothing to
  // give back.
  if (!registered_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kPath);
  bus.unregisterService(kService);
}

bool AutomationBus::Start(QString& error) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    error = "The session bus cannot be reached: " + bus.lastError().message();
    return false;
  }
  // The object is registered before the name is requested. If the name is then refused, the object
  // is unregistered again, so a failed Start leaves nothing registered.
  if (!bus.registerVirtualObject(kPath, this, QDBusConnection::SingleNode)) {
    error = "The object " + QString(kPath) + " cannot be registered on the session bus.";
    return false;
  }
  // A second Tavrin of the same user must not take the scripts of the first.
  QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
      bus.interface()->registerService(kService, QDBusConnectionInterface::DontQueueService,
                                       QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
    bus.unregisterObject(kPath);
    error = "The name " + QString(kService) + " is owned by another program on the session bus.";
    return false;
  }
  // registered_ is set before Poll so that the properties Poll announces already reach the bus.
  registered_ = true;
  logic_.Poll();
  return true;
}

// Qt wraps this fragment in the node. It must stay in step with the member and signature checks in
// CallMethod and with kPropertyNames, because a method declared here but not matched there is
// answered with UnknownMethod.
QString AutomationBus::introspect(const QString&) const {
  return "  <interface name=\"org.kalvoran.Tavrin1\">\n"
         "    <property name=\"MotorNames\" type=\"as\" access=\"read\"/>\n"
         "    <property name=\"Positions\" type=\"ad\" access=\"read\"/>\n"
         "    <property name=\"Crystals\" type=\"as\" access=\"read\"/>\n"
         "    <property name=\"MoveRunning\" type=\"b\" access=\"read\"/>\n"
         "    <property name=\"BeamBlanked\" type=\"b\" access=\"read\"/>\n"
         "    <method name=\"MoveTo\">\n"
         "      <arg name=\"targets\" type=\"a{sd}\" direction=\"in\"/>\n"
         "    </method>\n"
         "    <method name=\"MoveToXray\">\n"
         "      <arg name=\"spectrometer\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"element\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"line\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"crystal\" type=\"s\" direction=\"in\"/>\n"
         "      <arg name=\"target\" type=\"d\" direction=\"out\"/>\n"
         "    </method>\n"
         "    <method name=\"Stop\"/>\n"
         "    <method name=\"Park\">\n"
         "      <arg name=\"group\" type=\"s\" direction=\"in\"/>\n"
         "    </method>\n"
         "    <method name=\"GoToPosition\">\n"
         "      <arg name=\"row\" type=\"i\" direction=\"in\"/>\n"
         "      <arg name=\"positionNumber\" type=\"i\" direction=\"in\"/>\n"
         "    </method>\n"
         "    <method name=\"WaitForMove\">\n"
         "      <arg name=\"timeoutSeconds\" type=\"d\" direction=\"in\"/>\n"
         "      <arg name=\"succeeded\" type=\"b\" direction=\"out\"/>\n"
         "      <arg name=\"message\" type=\"s\" direction=\"out\"/>\n"
         "    </method>\n"
         "    <signal name=\"MoveFinished\">\n"
         "      <arg name=\"succeeded\" type=\"b\"/>\n"
         "      <arg name=\"message\" type=\"s\"/>\n"
         "    </signal>\n"
         "  </interface>\n";
}

// Returning false leaves introspection to Qt. Every other call is taken and answered later, so the
// function always returns true for them.
bool AutomationBus::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
  // Introspection is Qt's, from introspect().
  if (message.interface() == "org.freedesktop.DBus.Introspectable" ||
      (message.interface().isEmpty() && message.member() == "Introspect"))
    return false;
  // Over the cap, the call is refused at once rather than queued, so the queue never grows past
  // kMaxWaitingCalls.
  if (waiting_.size() >= kMaxWaitingCalls) {
    Send(message, message.createErrorReply(
                      QDBusError::LimitsExceeded,
                      "Tavrin has too many calls waiting; call again once they are answered."));
    return true;
  }
  waiting_.push_back(message);
  PostAnswerWaiting();
  return true;
}

void AutomationBus::PostAnswerWaiting() {
  // answerPosted_ keeps at most one AnswerWaiting queued at a time.
  if (answerPosted_ || waiting_.empty()) return;
  answerPosted_ = true;
  QMetaObject::invokeMethod(this, &AutomationBus::AnswerWaiting, Qt::QueuedConnection);
}

void AutomationBus::AnswerWaiting() {
  // The flag is cleared first so that the post inside the loop can queue the next round.
  answerPosted_ = false;
  QElapsedTimer round;
  round.start();
  while (!waiting_.empty()) {
    const QDBusMessage call = waiting_.front();
    waiting_.pop_front();
    // A call that lets events run (a move's start waits for the cup) has the next ones answered
    // meanwhile, as they were before it: a Stop among them is not held up.
    PostAnswerWaiting();
    Answer(call);
    // The time is checked only after a call, so each round answers at least one call. For example,
    // if two calls take 3 ms each, the round stops at 6 ms and the rest go to the posted round.
    if (round.elapsed() >= kRoundMilliseconds) return;
  }
}

void AutomationBus::Answer(const QDBusMessage& call) {
  const QString interface = call.interface();
  const QString member = call.member();
  // A call without an interface goes to the properties only for the names Get, GetAll and Set. Any
  // other member goes on to our own methods.
  if (interface == kPropertiesInterface ||
      (interface.isEmpty() && (member == "Get" || member == "GetAll" || member == "Set"))) {
    CallProperties(call);
  } else if (OurInterface(interface)) {
    CallMethod(call);
  } else {
    Send(call, call.createErrorReply(QDBusError::UnknownInterface,
                                     "No interface " + interface + " at " + QString(kPath)));
  }
}

void AutomationBus::CallMethod(const QDBusMessage& call) {
  const QString member = call.member();
  const QString signature = call.signature();
  const QVariantList args = call.arguments();
  // Every branch needs the exact signature, so args.at(0) and the following arguments exist there.
  // A call with the right name but the wrong types falls through to UnknownMethod.
  if (member == "MoveTo" && signature == "a{sd}") {
    // Read entry by entry: the bus's dictionary may name a motor twice, which a map would hide.
    std::vector<std::pair<std::string, double>> targets;
    const QDBusArgument dictionary = args.at(0).value<QDBusArgument>();
    dictionary.beginMap();
    while (!dictionary.atEnd()) {
      QString name;
      double target = 0.0;
      dictionary.beginMapEntry();
      dictionary >> name >> target;
      dictionary.endMapEntry();
      targets.emplace_back(name.toStdString(), target);
    }
    dictionary.endMap();
    Reply(call, logic_.MoveToEntries(targets, Client(call)));
  } else if (member == "MoveToXray" && signature == "ssss") {
    const AutomationReply reply = logic_.MoveToXray(
        args.at(0).toString().toStdString(), args.at(1).toString().toStdString(),
        args.at(2).toString().toStdString(), args.at(3).toString().toStdString(), Client(call));
    // On a refusal, Reply ignores the out list, so Target is sent only with an accepted request.
    Reply(call, reply, {reply.Target});
  } else if (member == "Stop" && signature.isEmpty()) {
    Reply(call, logic_.Stop(Client(call)));
  } else if (member == "Park" && signature == "s") {
    Reply(call, logic_.Park(args.at(0).toString().toStdString(), Client(call)));
  } else if (member == "GoToPosition" && signature == "ii") {
    Reply(call, logic_.GoToPosition(args.at(0).toInt(), args.at(1).toInt(), Client(call)));
  } else if (member == "WaitForMove" && signature == "d") {
    // WaitForMove may not answer the call here; it can keep the call until the move ends or its
    // time is up.
    WaitForMove(call, args.at(0).toDouble());
  } else {
    Send(call, call.createErrorReply(QDBusError::UnknownMethod, "No method " + member +
                                                                    " taking (" + signature +
                                                                    ") in " + QString(kInterface)));
  }
}

void AutomationBus::CallProperties(const QDBusMessage& call) {
  const QString member = call.member();
  const QString signature = call.signature();
  const QVariantList args = call.arguments();
  // known is checked in every branch only after the signature match has ensured that args.at(0)
  // exists.
  const bool known = !args.isEmpty() && OurInterface(args.at(0).toString());
  const auto unknownInterface = [&] {
    Send(call, call.createErrorReply(
                   QDBusError::UnknownInterface,
                   "No interface " + Echo(args.at(0).toString()) + " at " + QString(kPath)));
  };
  if (member == "Get" && signature == "ss") {
    if (!known) return unknownInterface();
    const QVariant value = PropertyValue(logic_.State(), args.at(1).toString());
    if (!value.isValid())
      return Send(call, call.createErrorReply(QDBusError::UnknownProperty,
                                              "No property " + Echo(args.at(1).toString())));
    Send(call, call.createReply(QVariant::fromValue(QDBusVariant(value))));
  } else if (member == "GetAll" && signature == "s") {
    if (!known) return unknownInterface();
    // All values come from one State snapshot, so GetAll never mixes two read-outs.
    const AutomationState state = logic_.State();
    QVariantMap all;
    for (const char* name : kPropertyNames) all.insert(name, PropertyValue(state, name));
    Send(call, call.createReply(QVariant(all)));
  } else if (member == "Set" && signature == "ssv") {
    if (!known) return unknownInterface();
    const QString name = args.at(1).toString();
    // A Set distinguishes a name that is no property from a real one. Every real property is
    // read-only, so a Set is always refused.
    if (!PropertyValue(logic_.State(), name).isValid())
      return Send(call,
                  call.createErrorReply(QDBusError::UnknownProperty, "No property " + Echo(name)));
    Send(call,
         call.createErrorReply(QDBusError::PropertyReadOnly, "Property " + name + " is read-only"));
  } else {
    Send(call, call.createErrorReply(QDBusError::UnknownMethod,
                                     "No method " + member + " taking (" + signature + ") in " +
                                         QString(kPropertiesInterface)));
  }
}

std::string AutomationBus::Client(const QDBusMessage& call) {
  const QString sender = call.service();
  const auto known = clients_.find(sender);
  if (known != clients_.end()) return known->second;
  // Asked of the bus once per client: a bus name is never given to another client, and a flood
  // of calls must not become a flood of questions to the bus.
  QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(sender);
  const QString text =
      pid.isValid() ? QString("%1 (process %2)").arg(sender).arg(pid.value()) : sender;
  // At 64 clients the whole cache is emptied rather than one entry evicted. A client seen again is
  // simply asked of the bus once more.
  if (clients_.size() >= 64) clients_.clear();
  return clients_.emplace(sender, text.toStdString()).first->second;
}

void AutomationBus::Send(const QDBusMessage& call, const QDBusMessage& reply) {
  // A caller that asked for no reply gets none.
  if (call.isReplyRequired()) QDBusConnection::sessionBus().send(reply);
}

void AutomationBus::Reply(const QDBusMessage& call, const AutomationReply& reply,
                          const QVariantList& out) {
  // An accepted request gets its out arguments, and a refused one gets the logic's error name and
  // message as the bus error.
  if (reply.Accepted())
    Send(call, call.createReply(out));
  else
    Send(call, call.createErrorReply(QString::fromStdString(reply.Error),
                                     QString::fromStdString(reply.Message)));
}

void AutomationBus::WaitForMove(const QDBusMessage& call, double timeoutSeconds) {
  // With no move running, the answer is at once a success with a note, not a wait.
  if (!logic_.MoveRunning()) {
    Send(call, call.createReply({true, QString("No move is running.")}));
    return;
  }
  // The reply goes out when the move ends or the time is up; the program runs on meanwhile.
  auto wait = std::make_unique<Wait>();
  wait->call = call;
  // A zero, negative, NaN or infinite timeout gets no timer, so such a wait ends only when the
  // move does.
  if (timeoutSeconds > 0 && std::isfinite(timeoutSeconds)) {
    wait->timer = new QTimer(this);
    wait->timer->setSingleShot(true);
    // The clamp keeps the cast below the int maximum of 2147483647. For example, 1e7 seconds gives
    // 1e10 ms, which is clamped to 2e9 ms, about 23 days.
    const double ms = std::min(timeoutSeconds * 1000.0, 2.0e9);
    Wait* raw = wait.get();
    connect(wait->timer, &QTimer::timeout, this, [this, raw, timeoutSeconds] {
      // The timer looks for its wait in waits_ rather than trusting raw, because EndWaits may
      // already have answered and freed it. In that case the loop finds nothing and does nothing.
      for (auto it = waits_.begin(); it != waits_.end(); ++it) {
        if (it->get() != raw) continue;
        Send(raw->call, raw->call.createReply({false, QString::fromStdString(
                                                          "The move was still running after" +
                                                          NumText(timeoutSeconds) + " seconds.")}));
        raw->timer->deleteLater();
        // Erasing destroys the Wait, so the loop returns at once instead of using the invalidated
        // iterator.
        waits_.erase(it);
        return;
      }
    });
    wait->timer->start(static_cast<int>(ms));
  }
  waits_.push_back(std::move(wait));
}

void AutomationBus::EndWaits(bool succeeded, const QString& message) {
  std::vector<std::unique_ptr<Wait>> ending;
  // waits_ is emptied before any reply is sent, so a wait added while these replies go out belongs
  // to a later move. Every call taken here gets the same result.
  ending.swap(waits_);
  for (auto& wait : ending) {
    // The timers go with deleteLater, and a timeout still pending finds its wait gone from waits_.
    if (wait->timer) wait->timer->deleteLater();
    // A client that has gone meanwhile is no concern: the reply is simply not delivered.
    Send(wait->call, wait->call.createReply({succeeded, message}));
  }
}

void AutomationBus::AnnounceChanges(const std::vector<std::string>& names) {
  if (!registered_) return;
  const AutomationState state = logic_.State();
  QVariantMap changed;
  // Names that are no property are left out. The invalidated list stays empty, because each
  // changed value is sent in full.
  for (const std::string& name : names) {
    const QString key = QString::fromStdString(name);
    const QVariant value = PropertyValue(state, key);
    if (value.isValid()) changed[key] = value;
  }
  QDBusMessage signal =
      QDBusMessage::createSignal(kPath, kPropertiesInterface, "PropertiesChanged");
  signal << QString(kInterface) << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

}  // namespace tavrin
