#pragma once
// The scripting interface on the user's session bus: the name org.kalvoran.Tavrin, the object
// /org/kalvoran/Tavrin and the interface org.kalvoran.Tavrin1, translated to and from the
// Automation logic.

#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "automation/Automation.h"

class QTimer;

namespace tavrin {

using AutomationTargets = QMap<QString, double>;

class AutomationBus : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kalvoran.Tavrin1")
  // Written out so that the results have names and the properties announce their changes.
  Q_CLASSINFO("D-Bus Introspection",
              "  <interface name=\"org.kalvoran.Tavrin1\">\n"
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
              "  </interface>\n")
  Q_PROPERTY(QStringList MotorNames READ MotorNames)
  Q_PROPERTY(QList<double> Positions READ Positions)
  Q_PROPERTY(QStringList Crystals READ Crystals)
  Q_PROPERTY(bool MoveRunning READ MoveRunning)
  Q_PROPERTY(bool BeamBlanked READ BeamBlanked)

 public:
  explicit AutomationBus(Automation& logic, QObject* parent = nullptr);
  ~AutomationBus() override;

  // Registers the object and takes the name on the session bus; false, with the reason in
  // error, when the bus cannot be reached or another program owns the name.
  bool Start(QString& error);

  QStringList MotorNames() const;
  QList<double> Positions() const;
  QStringList Crystals() const;
  bool MoveRunning() const;
  bool BeamBlanked() const;

 public slots:
  void MoveTo(const QMap<QString, double>& targets);
  double MoveToXray(const QString& spectrometer, const QString& element, const QString& line,
                    const QString& crystal);
  void Stop();
  void Park(const QString& group);
  void GoToPosition(int row, int positionNumber);
  bool WaitForMove(double timeoutSeconds, QString& message);

 signals:
  void MoveFinished(bool succeeded, const QString& message);

 private:
  // The bus client of the call being handled, for the log.
  QString Client() const;
  // Sends the refusal as the call's error; false when the request was refused.
  bool Answer(const AutomationReply& reply);
  void AnnounceChanges(const std::vector<std::string>& names);
  void EndWaits(bool succeeded, const QString& message);

  struct Wait {
    QDBusMessage call;
    QTimer* timer = nullptr;
  };
  Automation& logic_;
  std::vector<std::unique_ptr<Wait>> waits_;
  bool registered_ = false;
};

}  // namespace tavrin
