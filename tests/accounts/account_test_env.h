#pragma once
// A private credentials and preferences store for one test (a preferences file in a
// temporary folder and a keyring service of its own) and the response cache that server
// clients need, over a fresh database.
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

#include "database/app_database.h"
#include "services/credential_store.h"
#include "services/plex_api_cache.h"
#include "services/preferences_store.h"
#include "services/storage_service.h"
#include "wait_task.h"

struct AccountTestEnv {
  AccountTestEnv() {
    prefs = std::make_unique<PreferencesStore>(dir.filePath("preferences.ini"));
    storage = std::make_unique<StorageService>(
        std::make_unique<CredentialStore>(QStringLiteral("orbel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)));
    wait(storage->initializeWith(prefs.get()));
    database = std::make_unique<AppDatabase>(dir.path(), dir.path());
    PlexApiCache::initialize(*database);
  }
  ~AccountTestEnv() {
    wait(storage->clearCredentials());
    storage.reset();
  }

  QTemporaryDir dir;
  std::unique_ptr<PreferencesStore> prefs;
  std::unique_ptr<StorageService> storage;
  std::unique_ptr<AppDatabase> database;
};
