#include "automation/AutomationBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QTimer>
#include <QVariantMap>
#include <cmath>

#include "shell/NumberText.h"

namespace tavrin {

namespace {

const char* const kService = "org.kalvoran.Tavrin";
const char* const kPath = "/org/kalvoran/Tavrin";
const char* const kInterface = "org.kalvoran.Tavrin1";

QStringList ToStrings(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) out << QString::fromStdString(s);
  return out;
}

}  // namespace

AutomationBus::AutomationBus(Automation& logic, QObject* parent) : QObject(parent), logic_(logic) {
  qDBusRegisterMetaType<AutomationTargets>();
  logic_.PropertiesChanged = [this](const std::vector<std::string>& names) {
    AnnounceChanges(names);
  };
  logic_.MoveFinished = [this](bool succeeded, const std::string& message) {
    const QString text = QString::fromStdString(message);
    emit MoveFinished(succeeded, text);
    EndWaits(succeeded, text);
  };
}

AutomationBus::~AutomationBus() {
  logic_.PropertiesChanged = nullptr;
  logic_.MoveFinished = nullptr;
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
  if (!bus.registerObject(kPath, this,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties)) {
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
  registered_ = true;
  logic_.Poll();
  return true;
}

QString AutomationBus::Client() const {
  if (!calledFromDBus()) return "a caller without a bus";
  const QString sender = QDBusContext::message().service();
  QDBusReply<uint> pid = connection().interface()->servicePid(sender);
  return pid.isValid() ? QString("%1 (process %2)").arg(sender).arg(pid.value()) : sender;
}

bool AutomationBus::Answer(const AutomationReply& reply) {
  if (reply.Accepted()) return true;
  if (calledFromDBus())
    sendErrorReply(QString::fromStdString(reply.Error), QString::fromStdString(reply.Message));
  return false;
}

QStringList AutomationBus::MotorNames() const {
  return ToStrings(logic_.State().MotorNames);
}
QList<double> AutomationBus::Positions() const {
  const std::vector<double> p = logic_.State().Positions;
  return QList<double>(p.begin(), p.end());
}
QStringList AutomationBus::Crystals() const {
  return ToStrings(logic_.State().Crystals);
}
bool AutomationBus::MoveRunning() const {
  return logic_.MoveRunning();
}
bool AutomationBus::BeamBlanked() const {
  return logic_.State().BeamBlanked;
}

void AutomationBus::MoveTo(const QMap<QString, double>& targets) {
  std::map<std::string, double> t;
  for (auto it = targets.begin(); it != targets.end(); ++it) t[it.key().toStdString()] = it.value();
  Answer(logic_.MoveTo(t, Client().toStdString()));
}

double AutomationBus::MoveToXray(const QString& spectrometer, const QString& element,
                                 const QString& line, const QString& crystal) {
  const AutomationReply reply =
      logic_.MoveToXray(spectrometer.toStdString(), element.toStdString(), line.toStdString(),
                        crystal.toStdString(), Client().toStdString());
  Answer(reply);
  return reply.Target;
}

void AutomationBus::Stop() {
  Answer(logic_.Stop(Client().toStdString()));
}

void AutomationBus::Park(const QString& group) {
  Answer(logic_.Park(group.toStdString(), Client().toStdString()));
}

void AutomationBus::GoToPosition(int row, int positionNumber) {
  Answer(logic_.GoToPosition(row, positionNumber, Client().toStdString()));
}

bool AutomationBus::WaitForMove(double timeoutSeconds, QString& message) {
  if (!logic_.MoveRunning() || !calledFromDBus()) {
    message = "No move is running.";
    return true;
  }
  // The reply goes out when the move ends or the time is up; the program runs on meanwhile.
  setDelayedReply(true);
  auto wait = std::make_unique<Wait>();
  wait->call = QDBusContext::message();
  if (timeoutSeconds > 0 && std::isfinite(timeoutSeconds)) {
    wait->timer = new QTimer(this);
    wait->timer->setSingleShot(true);
    const double ms = std::min(timeoutSeconds * 1000.0, 2.0e9);
    Wait* raw = wait.get();
    connect(wait->timer, &QTimer::timeout, this, [this, raw, timeoutSeconds] {
      for (auto it = waits_.begin(); it != waits_.end(); ++it) {
        if (it->get() != raw) continue;
        QDBusConnection::sessionBus().send(raw->call.createReply(
            {false, QString::fromStdString("The move was still running after" +
                                           NumText(timeoutSeconds) + " seconds.")}));
        raw->timer->deleteLater();
        waits_.erase(it);
        return;
      }
    });
    wait->timer->start(static_cast<int>(ms));
  }
  waits_.push_back(std::move(wait));
  return false;
}

void AutomationBus::EndWaits(bool succeeded, const QString& message) {
  std::vector<std::unique_ptr<Wait>> ending;
  ending.swap(waits_);
  for (auto& wait : ending) {
    if (wait->timer) wait->timer->deleteLater();
    // A client that has gone meanwhile is no concern: the reply is simply not delivered.
    QDBusConnection::sessionBus().send(wait->call.createReply({succeeded, message}));
  }
}

void AutomationBus::AnnounceChanges(const std::vector<std::string>& names) {
  if (!registered_) return;
  const AutomationState state = logic_.State();
  QVariantMap changed;
  for (const std::string& name : names) {
    if (name == "MotorNames") changed["MotorNames"] = ToStrings(state.MotorNames);
    if (name == "Positions")
      changed["Positions"] =
          QVariant::fromValue(QList<double>(state.Positions.begin(), state.Positions.end()));
    if (name == "Crystals") changed["Crystals"] = ToStrings(state.Crystals);
    if (name == "MoveRunning") changed["MoveRunning"] = state.MoveRunning;
    if (name == "BeamBlanked") changed["BeamBlanked"] = state.BeamBlanked;
  }
  QDBusMessage signal =
      QDBusMessage::createSignal(kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
  signal << QString(kInterface) << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

}  // namespace tavrin
