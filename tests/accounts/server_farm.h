#pragma once
// Several fake media servers on loopback, connected through one multi-server manager over a
// private store: the setting of the aggregation and state-holder tests.
#include <QString>
#include <memory>
#include <vector>

#include "account_test_env.h"
#include "discovery_fixture.h"
#include "fake_plex_server.h"
#include "services/connectivity_monitor.h"
#include "services/data_aggregation_service.h"
#include "services/multi_server_manager.h"

class ServerFarm {
 public:
  explicit ServerFarm(int count) {
    for (int i = 0; i < count; ++i) {
      auto fake = std::make_unique<testing_support::FakePlexServer>();
      fake->setMachineIdentifier(id(i));
      fake->setToken(token(i));
      if (!fake->start()) return;
      fakes_.push_back(std::move(fake));
    }
    manager_ = std::make_unique<MultiServerManager>(env_.storage.get());
    manager_->setConnectivityMonitor(&connectivity_);
    aggregation_ = std::make_unique<DataAggregationService>(manager_.get());
  }

  static QString id(int index) { return QStringLiteral("srv%1").arg(char('A' + index)); }
  static QString name(int index) { return QStringLiteral("Server ") + QChar('A' + index); }
  // Each server has a token of its own, so one sent to the wrong server is refused (the first
  // keeps the tests' shared default).
  static QString token(int index) {
    return index == 0 ? discovery_fixture::kServerToken : discovery_fixture::kServerToken + QLatin1Char('-') + id(index);
  }

  PlexServer server(int index) const {
    PlexServer s = discovery_fixture::server(id(index), {discovery_fixture::localHttp(fakes_[size_t(index)]->port())},
                                             token(index));
    s.name = name(index);
    return s;
  }
  QList<PlexServer> servers() const {
    QList<PlexServer> all;
    for (int i = 0; i < int(fakes_.size()); ++i) all.append(server(i));
    return all;
  }
  // Connects every server; the number connected. The servers answer a little later one after
  // the other while connecting, so they come online (and stay in the status map) in order.
  int connect() {
    for (int i = 0; i < size(); ++i) fakes_[size_t(i)]->http().setDelay(std::chrono::milliseconds(60 * i));
    const int count = wait(manager_->connectToAllServers(servers(), QStringLiteral("farm-client")));
    for (int i = 0; i < size(); ++i) fakes_[size_t(i)]->http().setDelay(std::chrono::milliseconds(0));
    return count;
  }

  testing_support::FakePlexServer& fake(int index) { return *fakes_[size_t(index)]; }
  int size() const { return int(fakes_.size()); }
  MultiServerManager& manager() { return *manager_; }
  DataAggregationService& aggregation() { return *aggregation_; }
  AccountTestEnv& env() { return env_; }

 private:
  AccountTestEnv env_;
  ConnectivityMonitor connectivity_;
  std::vector<std::unique_ptr<testing_support::FakePlexServer>> fakes_;
  std::unique_ptr<MultiServerManager> manager_;
  std::unique_ptr<DataAggregationService> aggregation_;
};
