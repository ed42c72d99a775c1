#pragma once
// The machine's network connectivity as a list of active connection kinds, named as the
// platform names them: "wifi", "ethernet", "mobile", "bluetooth", "other", or "none" when
// there is no network. A hint only: it never blocks a request.
#include <QObject>
#include <QStringList>
#include <functional>

class ConnectivityMonitor : public QObject {
  Q_OBJECT
 public:
  // A monitor fed through setKinds() (tests drive one directly).
  explicit ConnectivityMonitor(QObject* parent = nullptr);

  // The process's monitor over the platform's network information; without a usable
  // backend it keeps reporting "other" (assumed online). The environment variable
  // ORBEL_CONNECTIVITY ("ethernet", "none", or a comma-separated list) fixes what it reports.
  static ConnectivityMonitor* instance();

  QStringList currentKinds() const { return kinds_; }

  // Asks for the current kinds; `answer` is called once with them. The platform answers at
  // once here; a check put in place with setCheck (tests) may answer late or never.
  using Answer = std::function<void(const QStringList& kinds)>;
  using Check = std::function<void(Answer answer)>;
  void check(Answer answer) const;
  void setCheck(Check check) { check_ = std::move(check); }
  // Takes a new list and announces it when it differs from the previous one.
  void setKinds(const QStringList& kinds);

 signals:
  void kindsChanged(const QStringList& kinds);

 private:
  QStringList kinds_{QStringLiteral("other")};
  Check check_;
};
