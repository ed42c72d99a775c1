#pragma once
// A fake of The Movie Database API on 127.0.0.1 for tests, over FakeHttpServer: trending
// pages under "/3/trending/<movie|tv>/week" and image lists under "/3/<movie|tv>/<id>/images".
// Requests without the expected "api_key" are answered 401.
#include <QHash>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

#include "fake_http_server.h"

namespace testing_support {

class FakeTmdbServer : public QObject {
  Q_OBJECT
 public:
  explicit FakeTmdbServer(QObject* parent = nullptr);

  bool start();
  QString apiBaseUrl() const;    // "http://127.0.0.1:<port>"
  QString imageBaseUrl() const;  // "http://127.0.0.1:<port>/img"

  // The whole answer for a trending page (by default {"page": n, "results": []}).
  void setTrending(const QString& mediaType, int page, const nlohmann::json& answer);
  // The whole answer of an image list (by default 404).
  void setImages(const QString& mediaType, const QString& id, const nlohmann::json& answer);

  const QList<HttpRequest>& requests() const { return http_.requests(); }
  void clearRequests() { http_.clearRequests(); }
  FakeHttpServer& http() { return http_; }

 private:
  HttpResponse answer(const HttpRequest& request);

  FakeHttpServer http_;
  QString apiKey_ = QStringLiteral("tmdb-test-key");
  QHash<QString, nlohmann::json> trending_;
  QHash<QString, nlohmann::json> images_;
};

}  // namespace testing_support
