/*
 * Answers which connections exist, either from a replacement check or from Qt's network
 * information, and passes platform changes on as a signal. Following the platform starts with the
 * first platform answer, not at construction. The time-limited variant races the ordinary check
 * against a timer and returns what settles first.
 */
#include "utils/connectivity_checker.h"

#include <QNetworkInformation>
#include <QPromise>
#include <QTimer>
#include <QCoro/QCoroFuture>
#include <memory>

ConnectivityChecker& ConnectivityChecker::instance() {
  // Deliberately left allocated until the process ends, so no static destructor runs on it.
  static auto* checker = new ConnectivityChecker();
  return *checker;
}

void ConnectivityChecker::setCheck(Check check) { check_ = std::move(check); }

void ConnectivityChecker::report(const QList<ConnectivityResult>& results) { emit connectivityChanged(results); }

QCoro::Task<QList<ConnectivityResult>> ConnectivityChecker::checkConnectivity() {
  if (check_) {
    auto checking = check_();
    co_return co_await checking;
  }
  co_return platformResults();
}

void ConnectivityChecker::followPlatform() {
  // Set before the backend is loaded and kept even if loading fails, so loading is tried once and
  // the signals are connected at most once.
  if (following_) return;
  following_ = true;
  if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
    QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
  if (auto* info = QNetworkInformation::instance()) {
    auto changed = [this] {
      // While a replacement check is set, platform changes are not reported, as they could
      // contradict its answers.
      if (!check_) report(platformResults());
    };
    connect(info, &QNetworkInformation::reachabilityChanged, this, changed);
    connect(info, &QNetworkInformation::transportMediumChanged, this, changed);
  }
}

QList<ConnectivityResult> ConnectivityChecker::platformResults() {
  // Asking for the state also starts change reports, so a listener hears platform changes only
  // after a platform answer has been asked for.
  followPlatform();
  QNetworkInformation* info = QNetworkInformation::instance();
  // Without a backend nothing is known: count as connected, as a hint must never block.
  if (!info) return {ConnectivityResult::other};
  // Reachability is judged before the medium: a disconnected machine answers none whatever medium
  // is named. Local or site-only reachability goes on to the medium and so counts as online.
  switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
      return {ConnectivityResult::none};
    case QNetworkInformation::Reachability::Unknown:
      return {ConnectivityResult::other};
    default:
      break;
  }
  switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
      return {ConnectivityResult::ethernet};
    case QNetworkInformation::TransportMedium::WiFi:
      return {ConnectivityResult::wifi};
    case QNetworkInformation::TransportMedium::Cellular:
      return {ConnectivityResult::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
      return {ConnectivityResult::bluetooth};
    default:
      return {ConnectivityResult::other};
  }
}

QCoro::Task<QList<ConnectivityResult>> ConnectivityChecker::checkConnectivityWithin(std::chrono::milliseconds limit) {
  // The first of the answer and the time limit settles it.
  struct Race {
    QPromise<QList<ConnectivityResult>> promise;
    bool settled = false;
    void settle(const QList<ConnectivityResult>& results) {
      if (settled) return;
      settled = true;
      promise.addResult(results);
      promise.finish();
    }
  };
  // Shared by the timer and the check, so the loser can still call settle() safely after this
  // coroutine has finished.
  auto race = std::make_shared<Race>();
  race->promise.start();
  QFuture<QList<ConnectivityResult>> answer = race->promise.future();
  QTimer::singleShot(limit, this, [race] { race->settle({ConnectivityResult::none}); });
  // The lambda takes its values as parameters, not captures: parameters are copied into the
  // coroutine frame, while captures would die with the temporary lambda at the first suspension.
  [](ConnectivityChecker* checker, std::shared_ptr<Race> r) -> QCoro::Task<> {
    try {
      auto checking = checker->checkConnectivity();
      r->settle(co_await checking);
    } catch (...) {
      r->settle({ConnectivityResult::none});
    }
  }(this, race);
  co_return co_await answer;
}
