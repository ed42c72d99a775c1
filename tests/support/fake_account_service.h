#pragma once
// A fake Plex account service on 127.0.0.1 for tests, over FakeHttpServer. One port serves
// the main API under "/api/v2" (PINs, the signed-in user), the clients API under
// "/clients/api/v2" (profile, home users, resources, user switch) and the sign-in page at
// "/auth". Routes that need the account token answer 401 without the right one.
#include <QHash>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

#include "fake_http_server.h"

namespace testing_support {

class FakeAccountService : public QObject {
  Q_OBJECT
 public:
  explicit FakeAccountService(QObject* parent = nullptr);

  bool start();
  QString accountApiBase() const;  // "http://127.0.0.1:<port>/api/v2"
  QString clientsApiBase() const;  // "http://127.0.0.1:<port>/clients/api/v2"
  QString signInPageUrl() const;   // "http://127.0.0.1:<port>/auth"

  // The token the account's routes accept.
  void setAccountToken(const QString& token) { accountToken_ = token; }
  QString accountToken() const { return accountToken_; }
  // A PIN created from now on is claimed with `token` at its `checks`-th check (1: the
  // first); 0 leaves it unclaimed.
  void setPinClaim(int checks, const QString& token) {
    claimAfter_ = checks;
    claimToken_ = token;
  }
  // Claims the open PIN `id` with `token` at its next check.
  void claimPin(int id, const QString& token) {
    if (!pins_.contains(id)) return;
    pins_[id].claimAfter = pins_[id].checks + 1;
    pins_[id].token = token;
  }
  void setUser(const nlohmann::json& user) { user_ = user; }
  void setProfile(const nlohmann::json& profile) { profile_ = profile; }
  void setHomeUsers(const nlohmann::json& home) { home_ = home; }
  // The answer to GET resources, as it is sent.
  void setResources(const nlohmann::json& resources) { resources_ = resources; }
  // A home user the switch knows: its PIN (empty: unprotected) and the token it gets.
  void addSwitchableUser(const QString& uuid, const QString& pin, const QString& token);
  // The resources answer for another token (a switched user's); that token is accepted there.
  void setResourcesFor(const QString& token, const nlohmann::json& resources) { resourcesByToken_[token] = resources; }
  void refuse() { http_.refuse(); }
  // Answers every request with this status (0: normal answers again).
  void answerAll(int status) { forcedStatus_ = status; }

  // A resources entry for a server.
  static nlohmann::json serverResource(const QString& name, const QString& clientIdentifier,
                                       const QString& accessToken, const nlohmann::json& connections);
  static nlohmann::json connection(const QString& protocol, const QString& address, int port, const QString& uri,
                                   bool local, bool relay = false);

  const QList<HttpRequest>& requests() const { return http_.requests(); }
  QList<HttpRequest> requestsTo(const QString& path) const { return http_.requestsTo(path); }
  void clearRequests() { http_.clearRequests(); }
  FakeHttpServer& http() { return http_; }

 private:
  struct Pin {
    QString code;
    int checks = 0;
    int claimAfter = 0;
    QString token;
  };
  struct SwitchUser {
    QString pin;
    QString token;
  };
  HttpResponse answer(const HttpRequest& request);
  bool authorised(const HttpRequest& request) const;

  FakeHttpServer http_;
  QString accountToken_ = QStringLiteral("account-token");
  int claimAfter_ = 1;
  QString claimToken_ = QStringLiteral("account-token");
  int nextPinId_ = 1000;
  QHash<int, Pin> pins_;
  nlohmann::json user_;
  nlohmann::json profile_;
  nlohmann::json home_;
  nlohmann::json resources_ = nlohmann::json::array();
  QHash<QString, SwitchUser> switchUsers_;
  QHash<QString, nlohmann::json> resourcesByToken_;
  int forcedStatus_ = 0;
};

}  // namespace testing_support
