/*
 * Translates the platform's network state into a list of kind names and signals when that list
 * changes. The shared monitor is built on first use, from a fixed environment value or from Qt's
 * network information, whose change signals then recompute the list. Without a backend it still
 * exists but receives no updates.
 */
#include "services/connectivity_monitor.h"

#include <QCoreApplication>
#include <QNetworkInformation>

#include "utils/app_logger.h"

namespace {

// Disconnection is tested first, so a medium is reported only while not disconnected. "other"
// means that the medium is unknown or the backend cannot tell it.
QStringList kindsFrom(const QNetworkInformation* info) {
  if (info->reachability() == QNetworkInformation::Reachability::Disconnected) return {QStringLiteral("none")};
  if (info->supports(QNetworkInformation::Feature::TransportMedium)) {
    switch (info->transportMedium()) {
      case QNetworkInformation::TransportMedium::Ethernet: return {QStringLiteral("ethernet")};
      case QNetworkInformation::TransportMedium::WiFi: return {QStringLiteral("wifi")};
      case QNetworkInformation::TransportMedium::Cellular: return {QStringLiteral("mobile")};
      case QNetworkInformation::TransportMedium::Bluetooth: return {QStringLiteral("bluetooth")};
      case QNetworkInformation::TransportMedium::Unknown: break;
    }
  }
  return {QStringLiteral("other")};
}

}  // namespace

ConnectivityMonitor::ConnectivityMonitor(QObject* parent) : QObject(parent) {}

void ConnectivityMonitor::setKinds(const QStringList& kinds) {
  // One network change can raise both platform signals; the second, giving the same list, ends
  // here.
  if (kinds == kinds_) return;
  kinds_ = kinds;
  emit kindsChanged(kinds_);
}

// With no `check_` function set, the stored kinds are answered at once, before this call returns.
void ConnectivityMonitor::check(Answer answer) const {
  if (check_) check_(std::move(answer));
  else answer(kinds_);
}

ConnectivityMonitor* ConnectivityMonitor::instance() {
  // The static initializer runs once. The monitor is a child of the application object, so that
  // should exist before the first call.
  static ConnectivityMonitor* monitor = [] {
    auto* created = new ConnectivityMonitor(QCoreApplication::instance());
    // ORBEL_CONNECTIVITY fixes the kinds reported ("ethernet", or a comma-separated list) and
    // the platform is not asked: tests run the whole program where the machine's own network
    // state means nothing (loopback only, no default route).
    const QStringList fixed = qEnvironmentVariable("ORBEL_CONNECTIVITY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    // "ethernet,wifi" gives two kinds; an unset variable or one holding only commas gives none and
    // the platform is asked.
    if (!fixed.isEmpty()) {
      appLogger().i(QStringLiteral("Connectivity fixed by the environment: ") + fixed.join(QLatin1Char(',')));
      created->setKinds(fixed);
      return created;
    }
    bool loaded = QNetworkInformation::loadDefaultBackend();
    // The second attempt accepts a backend that offers reachability alone, as `kindsFrom` can do
    // without the medium.
    if (!loaded) loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* info = loaded ? QNetworkInformation::instance() : nullptr;
    if (!info) {
      appLogger().w(QStringLiteral("No network information backend; connectivity changes are not followed"));
      return created;
    }
    // Sets the starting state, since the signals connected below report only later changes.
    created->setKinds(kindsFrom(info));
    const auto update = [created, info] { created->setKinds(kindsFrom(info)); };
    // Either signal can alter the answer, so both run the same full recomputation. `created` as
    // context ends the connections with the monitor.
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, created, update);
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, created, update);
    return created;
  }();
  return monitor;
}
