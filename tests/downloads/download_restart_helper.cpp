// A stand-in for the program in the restart test: it queues one item of the loopback server
// and transfers it until the test kills it.
//   download_restart_helper <database folder> <server URL> <rating key> <application name>
#include "database/app_database.h"
#include "services/download_manager_service.h"
#include "services/download_storage_service.h"
#include "services/plex_api_cache.h"
#include "services/settings_service.h"

#include "download_fixture.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {
QCoro::Task<> run(DownloadManagerService& manager, std::shared_ptr<PlexClient> client, QString ratingKey) {
  SettingsService* settings = co_await SettingsService::getInstance();
  co_await DownloadStorageService::instance().initialize(settings);
  const std::optional<PlexMetadata> item = co_await client->getMetadataWithImages(ratingKey);
  if (!item) {
    std::fprintf(stderr, "no item\n");
    QCoreApplication::exit(2);
    co_return;
  }
  co_await manager.queueDownload(client, *item);
  std::printf("queued\n");
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 5) return 1;
  // The same application name as the test, so both use the same application-support folder.
  QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[4]));
  AppDatabase database(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[1]));
  PlexApiCache::initialize(database);
  DownloadManagerService manager(database, DownloadStorageService::instance());
  auto client = download_testing::makeClient(QString::fromLocal8Bit(argv[2]));
  run(manager, client, QString::fromLocal8Bit(argv[3]));
  return app.exec();
}
