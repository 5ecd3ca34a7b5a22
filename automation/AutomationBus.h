#pragma once
// The scripting interface on the user's session bus: the name org.kalvoran.Tavrin, the object
// /org/kalvoran/Tavrin and the interface org.kalvoran.Tavrin1, translated to and from the
// Automation logic.
//
// Every call to the object, its properties' too, waits in one queue and is answered from there
// for a few milliseconds per round of the event loop, its reply sent when it is answered. A
// flood of calls thus takes turns with the position timer and the operator's input instead of
// holding them up until all of it has been answered.

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariantList>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "automation/Automation.h"

class QTimer;

namespace tavrin {

class AutomationBus : public QDBusVirtualObject {
  Q_OBJECT
 public:
  // Calls waiting beyond this many are refused at once (the bus's LimitsExceeded error).
  static constexpr std::size_t kMaxWaitingCalls = 10000;

  explicit AutomationBus(Automation& logic, QObject* parent = nullptr);
  ~AutomationBus() override;

  // Registers the object and takes the name on the session bus; false, with the reason in
  // error, when the bus cannot be reached or another program owns the name.
  bool Start(QString& error);

  // Qt hands every call to the object to handleMessage, in this object's thread, and answers
  // Introspect from introspect(); the bus library answers the Peer interface itself.
  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 private:
  // Answers waiting calls for a few milliseconds, then lets the event loop go round.
  void AnswerWaiting();
  void PostAnswerWaiting();
  void Answer(const QDBusMessage& call);
  void CallMethod(const QDBusMessage& call);
  void CallProperties(const QDBusMessage& call);
  // The bus client of a call, for the log: its name and process.
  std::string Client(const QDBusMessage& call);
  // The reply of an accepted request, with its out arguments, or the refusal as the call's error.
  void Reply(const QDBusMessage& call, const AutomationReply& reply, const QVariantList& out = {});
  // Sends reply unless the call asked for none.
  void Send(const QDBusMessage& call, const QDBusMessage& reply);
  // Replies when the running move ends or the time is up.
  void WaitForMove(const QDBusMessage& call, double timeoutSeconds);
  void AnnounceChanges(const std::vector<std::string>& names);
  void EndWaits(bool succeeded, const QString& message);

  struct Wait {
    QDBusMessage call;
    QTimer* timer = nullptr;
  };
  Automation& logic_;
  std::deque<QDBusMessage> waiting_;
  bool answerPosted_ = false;
  std::map<QString, std::string> clients_;  // by bus name, each asked of the bus once
  std::vector<std::unique_ptr<Wait>> waits_;
  bool registered_ = false;
};

}  // namespace tavrin
