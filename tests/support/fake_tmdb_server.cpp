/*
 * Answers trending and image-list requests from canned JSON held in two hashes. Requests reach
 * answer() as the fallback of http_; it checks the key, splits the path and looks the answer up
 * under a "type/page" or "type/id" string. The setters build the same strings, so both sides must
 * change together, and setting an answer again replaces the earlier one.
 */
#include "fake_tmdb_server.h"

namespace testing_support {

FakeTmdbServer::FakeTmdbServer(QObject* parent) : QObject(parent) {
  http_.setFallback([this](const HttpRequest& request) { return answer(request); });
}

bool FakeTmdbServer::start() { return http_.start(); }

QString FakeTmdbServer::apiBaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(http_.port()); }
QString FakeTmdbServer::imageBaseUrl() const { return QStringLiteral("http://127.0.0.1:%1/img").arg(http_.port()); }

void FakeTmdbServer::setTrending(const QString& mediaType, int page, const nlohmann::json& answer) {
  trending_.insert(mediaType + QLatin1Char('/') + QString::number(page), answer);
}

void FakeTmdbServer::setImages(const QString& mediaType, const QString& id, const nlohmann::json& answer) {
  images_.insert(mediaType + QLatin1Char('/') + id, answer);
}

HttpResponse FakeTmdbServer::answer(const HttpRequest& request) {
  // Checked before the path, so an unknown path without the key gives 401, not 404.
  if (request.query().queryItemValue(QStringLiteral("api_key")) != apiKey_)
    return HttpResponse::json(R"({"status_code": 7, "status_message": "Invalid API key"})", 401);
  const QStringList parts = request.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // The leading slash yields no part, so "/3/trending/tv/week" has four; with page=2 the lookup
  // string is "tv/2". A missing or non-numeric page reads as 0.
  if (parts.size() == 4 && parts[0] == u"3" && parts[1] == u"trending" && parts[3] == u"week") {
    const int page = request.query().queryItemValue(QStringLiteral("page")).toInt();
    const auto it = trending_.constFind(parts[2] + QLatin1Char('/') + QString::number(page));
    const nlohmann::json body =
        it != trending_.cend() ? it.value() : nlohmann::json{{"page", page}, {"results", nlohmann::json::array()}};
    return HttpResponse::json(body);
  }
  if (parts.size() == 4 && parts[0] == u"3" && parts[3] == u"images") {
    const auto it = images_.constFind(parts[1] + QLatin1Char('/') + parts[2]);
    if (it == images_.cend()) return HttpResponse::json(R"({"status_code": 34})", 404);
    return HttpResponse::json(it.value());
  }
  return HttpResponse::text("not found", 404);
}

}  // namespace testing_support
