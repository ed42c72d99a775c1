// Runs every test class of the server client area in one executable.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include "database/app_database.h"
#include "services/plex_api_cache.h"

#include "test_classes.h"

int runPlexHttpClientTests(int argc, char** argv);
int runEndpointFailoverTests(int argc, char** argv);
int runPlexClientTests(int argc, char** argv);
int runPlexImageHelperTests(int argc, char** argv);
int runNotifierTests(int argc, char** argv);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Server clients answer from the response cache when their server cannot.
  QTemporaryDir folder;
  AppDatabase database(folder.path(), folder.path());
  PlexApiCache::initialize(database);
  int status = 0;
  status |= runPlexHttpClientTests(argc, argv);
  status |= runEndpointFailoverTests(argc, argv);
  status |= runPlexClientTests(argc, argv);
  status |= runPlexImageHelperTests(argc, argv);
  status |= runNotifierTests(argc, argv);
  status |= test_classes::unknownFunctions(argc, argv);
  return status;
}
