#pragma once
// Two fake media servers connected as the root's servers. The second ("Zweiter") holds a
// movie library (section 2) whose content is served in pages from a generated title list
// (sorted by title, first-letter counts to match), a show library (section 3) with folders,
// and hubs, collections and playlists; every answer requires the server's own token.
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>

#include "fake_plex_server.h"
#include "models/plex_library.h"
#include "wait_task.h"

class LibraryServers {
 public:
  static inline const QString kFirstId = QStringLiteral("srv-one");
  static inline const QString kSecondId = QStringLiteral("srv-two");
  static inline const QString kSecondToken = QStringLiteral("token-two");

  LibraryServers();
  // Connects both, loads the libraries holder and clears the stored library state.
  bool connect();
  static void disconnect();
  // A round trip to both servers through the program's own clients: whatever they sent before
  // has arrived by then. False when a server did not answer.
  static bool flush();

  testing_support::FakePlexServer& first() { return first_; }
  testing_support::FakePlexServer& second() { return second_; }

  // The movie library's titles, in title order (default: 1200 titles spread over A..Z).
  void setMovieTitles(const QStringList& titles) { titles_ = titles; }
  const QStringList& movieTitles() const { return titles_; }
  // Adds to each served movie (its place in the title list, its record): watched marks, progress.
  void setMovieExtras(std::function<void(int, nlohmann::json&)> extras) { extras_ = std::move(extras); }
  // Extra first-letter buckets (claims beyond what the server lists), by letter.
  void setFirstCharacterOverride(const nlohmann::json& buckets) { firstCharOverride_ = buckets; }
  // Pages starting at or beyond this index answer with status 500.
  void failPagesFrom(int start) { failFrom_ = start; }

  // Requests of a path on the second server, with their queries.
  QList<testing_support::HttpRequest> requestsTo(const QString& path) const { return second_.requestsTo(path); }

  PlexLibrary movieLibrary() const;
  PlexLibrary showLibrary() const;

  static QStringList generatedTitles(int count);

 private:
  testing_support::FakePlexServer first_;
  testing_support::FakePlexServer second_;
  QStringList titles_;
  nlohmann::json firstCharOverride_;
  std::function<void(int, nlohmann::json&)> extras_;
  int failFrom_ = -1;
};
