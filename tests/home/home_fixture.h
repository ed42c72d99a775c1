/*
 * Builds everything a home tab talks to, in memory and on local fakes, and leaves it connected
 * when the constructor returns. The routes of both media servers are set first, then the TMDB
 * answers, then the farm connects, and the provider and controller are created over the result.
 * The data is arranged to cross-check itself: TMDB ids in the trending lists match the Guid
 * entries of library items, and view times interleave the two servers. A test moves time through
 * the shared clock and reads the outcome from the controller.
 */
#pragma once
// Two fake media servers, both online through one multi-server manager, the fake TMDB, a
// manual clock and a home controller over them. Both servers use the rating key "100" for
// different movies: items must be told apart by server.
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QUrlQuery>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "fake_tmdb_server.h"
#include "manual_clock.h"
#include "providers/multi_server_provider.h"
#include "screens/home/home_screen.h"
#include "server_farm.h"
#include "services/tmdb_service.h"

// The controller holds plain pointers to the provider, the TMDB service and the clock, all owned
// here, so nothing taken from makeHome() may outlive the fixture.
struct HomeFixture {
  using json = nlohmann::json;
  using FakePlexServer = testing_support::FakePlexServer;

  // The order matters: the servers have their answers before farm.connect(), the TMDB fake is
  // started before its base addresses are read, and makeHome() comes last because it passes on
  // pointers to what was built above it.
  HomeFixture() {
    serveServerA(farm.fake(0));
    serveServerB(farm.fake(1));
    tmdbFake.start();
    // Ids 11 and 12 are movies on server A, 13 and 14 on server B, and 99 is on neither, so a
    // trending row matched against the libraries has one entry with no counterpart in the middle.
    // In the TV list below, 21 and 22 are shows of server A and 23 has no counterpart.
    tmdbFake.setTrending("movie", 1, json{{"page", 1}, {"results", json::array({{{"id", 11}}, {{"id", 12}},
                                                                                  {{"id", 99}}, {{"id", 13}},
                                                                                  {{"id", 14}}})}});
    tmdbFake.setTrending("tv", 1, json{{"page", 1}, {"results", json::array({{{"id", 21}}, {{"id", 22}},
                                                                               {{"id", 23}}})}});
    // Pictures exist for 11 and 13 only, which are the two movies sharing rating key "100". Their
    // file names differ, so artwork looked up by rating key alone would show up as the wrong
    // picture.
    tmdbFake.setImages("movie", "11", json{{"backdrops", json::array({{{"file_path", "/alpha.jpg"}}})}});
    tmdbFake.setImages("movie", "13", json{{"backdrops", json::array({{{"file_path", "/bravo.jpg"}}})}});
    tmdb = std::make_unique<TmdbService>(QStringLiteral("tmdb-test-key"),
                                         TmdbEndpoints{tmdbFake.apiBaseUrl(), tmdbFake.imageBaseUrl()});
    connected = farm.connect();
    provider = std::make_unique<MultiServerProvider>(&farm.manager(), &farm.aggregation());
    home = makeHome();
  }

  // Kept apart from the constructor so that a test can make another controller over the same
  // servers and clock, as after a restart of the tab.
  std::unique_ptr<HomeScreenState> makeHome() {
    auto state = std::make_unique<HomeScreenState>();
    state->setMultiServerProvider(provider.get());
    state->setTmdbService(tmdb.get());
    state->setClock(&clock);
    return state;
  }

  // Artwork for /photo/:/transcode: a picture whose colour follows the image path asked for.
  static testing_support::HttpResponse artwork(const testing_support::HttpRequest& request, const QStringList&) {
    const QUrlQuery query = request.query();
    const QString url = query.queryItemValue("url");
    // A missing or unreadable size parses as 0 and becomes 16, so the image is never empty; the
    // upper bounds keep a large request cheap.
    const int width = std::clamp(query.queryItemValue("width").toInt(), 16, 1920);
    const int height = std::clamp(query.queryItemValue("height").toInt(), 16, 1080);
    // The same path gives the same colours within a run, so two requests can be compared by their
    // pixels. Dividing by 7 below gives the second stop its own hue from the one hash.
    const uint seed = qHash(url);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv(int(seed % 360), 120, 160));
    gradient.setColorAt(1, QColor::fromHsv(int((seed / 7) % 360), 160, 60));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return {200, bytes, "image/jpeg", {}};
  }

  // The TMDB id sits second, behind an IMDb id that is the same for each item: a reader has to
  // pick the entry by its prefix, not by its place.
  static json withGuid(json item, int tmdbId) {
    item["Guid"] = json::array({{{"id", "imdb://tt1"}}, {{"id", "tmdb://" + std::to_string(tmdbId)}}});
    return item;
  }
  static json movie(const QString& key, const QString& title, int tmdbId, qint64 lastViewedAt = 0) {
    json item = withGuid(FakePlexServer::movie(key, title), tmdbId);
    // Zero leaves the field out altogether, which is an item without a view time rather than one
    // viewed at time 0.
    if (lastViewedAt) item["lastViewedAt"] = lastViewedAt;
    return item;
  }
  static json hub(const QString& identifier, const QString& title, const json& items) {
    return FakePlexServer::hub(identifier, title, "movie", items, true);
  }

  // Server A: two movies and an episode in progress, its own continue-watching hub, movies, shows
  // and an anime library.
  static void serveServerA(FakePlexServer& a) {
    // With the view times 300 and 200 here and 250 on server B, newest first gives Alpha Movie,
    // Bravo Movie, then this episode. Lists merely joined server by server would come out in
    // another order.
    json episode = FakePlexServer::episode("101", "50", "40", 3);
    episode["lastViewedAt"] = 200;
    a.route("GET", "/library/onDeck",
            FakePlexServer::container({{"Metadata", json::array({movie("100", "Alpha Movie", 11, 300), episode})}}));
    const json movies = json::array({movie("100", "Alpha Movie", 11), movie("102", "Another Movie", 12)});
    // The first hub is of the continue-watching kind that the hub rules drop. "Recently Added
    // Movies" also exists on server B, which makes it a duplicate title once the servers are
    // merged.
    a.route("GET", "/hubs",
            FakePlexServer::container(
                {{"Hub", json::array({hub("home.continue", "Continue Watching", movies),
                                      hub("home.movies.recent", "Recently Added Movies", movies),
                                      hub("home.movies.released", "Recently Released Movies", movies),
                                      hub("home.television.recent", "Recently Added TV", movies)})}}));
    a.addLibrary(FakePlexServer::library("1", "Movies", "movie"));
    a.addLibrary(FakePlexServer::library("2", "TV Shows", "show"));
    a.addLibrary(FakePlexServer::library("3", "Anime", "show"));
    a.route("GET", "/library/sections/1/all", FakePlexServer::container({{"Metadata", movies}}));
    a.route("GET", "/library/sections/2/all",
            FakePlexServer::container({{"Metadata", json::array({withGuid(FakePlexServer::show("40", "Show A"), 21)})}}));
    a.route("GET", "/library/sections/3/all",
            FakePlexServer::container({{"Metadata", json::array({withGuid(FakePlexServer::show("41", "Anime A"), 22)})}}));
  }

  // Server B: its own movie with the rating key "100", its on-deck hub, one movie library.
  static void serveServerB(FakePlexServer& b) {
    b.route("GET", "/library/onDeck",
            FakePlexServer::container({{"Metadata", json::array({movie("100", "Bravo Movie", 13, 250)})}}));
    const json movies = json::array({movie("100", "Bravo Movie", 13), movie("104", "Bravo Two", 14)});
    // Its first hub is dropped by the other identifier the rules know, "home.ondeck", so the two
    // servers cover both.
    b.route("GET", "/hubs",
            FakePlexServer::container({{"Hub", json::array({hub("home.ondeck", "On Deck", movies),
                                                            hub("home.movies.recent", "Recently Added Movies",
                                                                movies)})}}));
    b.addLibrary(FakePlexServer::library("1", "Films", "movie"));
    b.route("GET", "/library/sections/1/all", FakePlexServer::container({{"Metadata", movies}}));
  }

  // Declared before what uses it: members are destroyed in reverse, so the controller goes first,
  // then the provider, and the servers last. The size 2 matches the fake(0) and fake(1) calls of
  // the constructor.
  ServerFarm farm{2};
  testing_support::FakeTmdbServer tmdbFake;
  std::unique_ptr<TmdbService> tmdb;
  testing_support::ManualClock clock;
  // The result of farm.connect(), kept so a test can check it before relying on the servers.
  int connected = 0;
  std::unique_ptr<MultiServerProvider> provider;
  std::unique_ptr<HomeScreenState> home;
};
