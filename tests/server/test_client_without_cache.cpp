// A server client needs the response cache: before it is initialised none can be built.
#include <QTemporaryDir>
#include <QTest>

#include "database/app_database.h"
#include "services/plex_api_cache.h"
#include "services/plex_client.h"

class ClientWithoutCacheTest : public QObject {
  Q_OBJECT

 private slots:
  void constructionNeedsTheCache() {
    PlexConfig config;
    config.baseUrl = QStringLiteral("http://127.0.0.1:1");
    // Has to run before initialize() below: that call is static and sets up the cache for the
    // whole process, so the refusal could not be seen afterwards.
    try {
      PlexClient client(config, nullptr, {}, "srv", "Server");
      QFAIL("a client was built without the response cache");
    } catch (const std::logic_error& e) {
      QCOMPARE(QString::fromUtf8(e.what()),
               QStringLiteral("PlexApiCache not initialized. Call PlexApiCache.initialize() first."));
    }
    // Declared first so that it goes last: the client and the database are destroyed before the
    // folder is removed from disk.
    QTemporaryDir folder;
    AppDatabase database(folder.path(), folder.path());
    PlexApiCache::initialize(database);
    PlexClient client(config, nullptr, {}, "srv", "Server");
    QCOMPARE(client.serverId(), QStringLiteral("srv"));
  }
};

QTEST_GUILESS_MAIN(ClientWithoutCacheTest)
#include "test_client_without_cache.moc"
