#pragma once
// The one connectivity checker of the process: the kinds of connection the machine has now
// (none when it has no network) and a report whenever that changes. Only a hint: nothing waits
// on it to send a request. Backed by Qt's network information; tests give their own check.
#include <QList>
#include <QObject>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>

enum class ConnectivityResult { bluetooth, wifi, ethernet, mobile, none, vpn, other };

class ConnectivityChecker : public QObject {
  Q_OBJECT
 public:
  using Check = std::function<QCoro::Task<QList<ConnectivityResult>>()>;

  // Created on first use.
  static ConnectivityChecker& instance();

  QCoro::Task<QList<ConnectivityResult>> checkConnectivity();
  // The same, waiting at most `limit`: a time-out or an error answers [none].
  QCoro::Task<QList<ConnectivityResult>> checkConnectivityWithin(std::chrono::milliseconds limit);
  // Replaces the platform's answer (tests); an empty check restores it.
  void setCheck(Check check);
  // Reports a change to every listener (the platform does; tests may).
  void report(const QList<ConnectivityResult>& results);

  // Online means the list does not name `none`.
  static bool isOnline(const QList<ConnectivityResult>& results) {
    return !results.contains(ConnectivityResult::none);
  }

 signals:
  void connectivityChanged(const QList<ConnectivityResult>& results);

 private:
  ConnectivityChecker() = default;
  QList<ConnectivityResult> platformResults();
  void followPlatform();

  Check check_;
  bool following_ = false;
};
