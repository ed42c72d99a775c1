#pragma once
// Client of The Movie Database: the ids of this week's trending movies or shows, and the
// address of a title's backdrop image. It never fails towards its callers: every problem
// gives the empty answer. Without an API key (a deployment setting) it answers empty
// without asking anything.
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class PlexHttpClient;

struct TmdbEndpoints {
  QString apiBaseUrl = QStringLiteral("https://api.themoviedb.org");
  QString imageBaseUrl = QStringLiteral("https://image.tmdb.org");
};

class TmdbService {
 public:
  static constexpr std::chrono::milliseconds connectTimeout{5000};
  static constexpr std::chrono::milliseconds receiveTimeout{5000};

  // The process's service, with the deployment's key.
  static TmdbService& instance();

  explicit TmdbService(QString apiKey = QStringLiteral(ORBEL_TMDB_API_KEY), TmdbEndpoints endpoints = {});
  ~TmdbService();
  TmdbService(const TmdbService&) = delete;
  TmdbService& operator=(const TmdbService&) = delete;

  bool hasApiKey() const { return !apiKey_.isEmpty(); }

  // TMDB ids as texts in the answer's order ("movie" or "tv"; pages from 1).
  QCoro::Task<QStringList> getTrending(QString mediaType, int page);
  // The full address of the first backdrop, or none. The TV images are asked for the media
  // type "tv", the movie images for any other.
  QCoro::Task<std::optional<QString>> getBackdropUrl(QString tmdbId, QString mediaType = QStringLiteral("movie"),
                                                     QString size = QStringLiteral("w1280"));

  // Tests shorten the time-outs.
  void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds receive);

 private:
  PlexHttpClient& client();

  QString apiKey_;
  TmdbEndpoints endpoints_;
  std::chrono::milliseconds connectTimeout_ = connectTimeout;
  std::chrono::milliseconds receiveTimeout_ = receiveTimeout;
  std::unique_ptr<PlexHttpClient> client_;
};
