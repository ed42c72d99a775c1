#pragma once
// The display settings that change how lists, cards and the home screen look, cached so views
// can read them while they build and follow a change. A setter writes the store first and then
// notifies (changed); setting the value already held writes nothing and notifies nobody. A
// change made in SettingsService directly is not seen here while the process runs.
#include "services/settings_service.h"
#include "utils/shared_completion.h"

#include <QFuture>
#include <QObject>
#include <QCoro/QCoroTask>

class SettingsProvider : public QObject {
  Q_OBJECT
  // Enumerations by value name ("compact", "grid", "seriesPoster").
  Q_PROPERTY(QString libraryDensity READ libraryDensityName NOTIFY changed)
  Q_PROPERTY(QString viewMode READ viewModeName NOTIFY changed)
  Q_PROPERTY(QString episodePosterMode READ episodePosterModeName NOTIFY changed)
  Q_PROPERTY(bool showHeroSection READ showHeroSection NOTIFY changed)
  Q_PROPERTY(bool useGlobalHubs READ useGlobalHubs NOTIFY changed)
  Q_PROPERTY(bool showServerNameOnHubs READ showServerNameOnHubs NOTIFY changed)
  Q_PROPERTY(bool alwaysKeepSidebarOpen READ alwaysKeepSidebarOpen NOTIFY changed)
  Q_PROPERTY(bool showUnwatchedCount READ showUnwatchedCount NOTIFY changed)
  Q_PROPERTY(bool hideSpoilers READ hideSpoilers NOTIFY changed)
  Q_PROPERTY(QString episodePosterModeDisplayName READ episodePosterModeDisplayName NOTIFY displayNameChanged)
  Q_PROPERTY(bool initialized READ isInitialized NOTIFY changed)

 public:
  // Starts the first load in the next turn of the event loop.
  explicit SettingsProvider(QObject* parent = nullptr);

  LibraryDensity libraryDensity() const { return libraryDensity_; }
  ViewMode viewMode() const { return viewMode_; }
  EpisodePosterMode episodePosterMode() const { return episodePosterMode_; }
  bool showHeroSection() const { return showHeroSection_; }
  bool useGlobalHubs() const { return useGlobalHubs_; }
  bool showServerNameOnHubs() const { return showServerNameOnHubs_; }
  bool alwaysKeepSidebarOpen() const { return alwaysKeepSidebarOpen_; }
  bool showUnwatchedCount() const { return showUnwatchedCount_; }
  bool hideSpoilers() const { return hideSpoilers_; }
  bool isInitialized() const { return initialized_; }

  QString libraryDensityName() const { return enumValueName(libraryDensity_); }
  QString viewModeName() const { return enumValueName(viewMode_); }
  QString episodePosterModeName() const { return enumValueName(episodePosterMode_); }
  // The current poster mode's label in the interface language.
  QString episodePosterModeDisplayName() const;

  // Completes when the load started at creation has finished.
  QFuture<void> ensureInitialized();

  QCoro::Task<> setLibraryDensity(LibraryDensity value);
  QCoro::Task<> setViewMode(ViewMode value);
  QCoro::Task<> setEpisodePosterMode(EpisodePosterMode value);
  QCoro::Task<> setShowHeroSection(bool value);
  QCoro::Task<> setUseGlobalHubs(bool value);
  QCoro::Task<> setShowServerNameOnHubs(bool value);
  QCoro::Task<> setAlwaysKeepSidebarOpen(bool value);
  QCoro::Task<> setShowUnwatchedCount(bool value);
  QCoro::Task<> setHideSpoilers(bool value);

  // From QML; enumerations by value name, an unknown name is ignored.
  Q_INVOKABLE void setLibraryDensityByName(const QString& name);
  Q_INVOKABLE void setViewModeByName(const QString& name);
  Q_INVOKABLE void setEpisodePosterModeByName(const QString& name);
  Q_INVOKABLE void setFlag(const QString& name, bool value);
  // After the store was cleared: every value back to its default (written only where another
  // was held), so what is drawn follows at once.
  void resetToDefaults();

 signals:
  void changed();
  void displayNameChanged();

 private:
  QCoro::Task<> initializeSettings();
  template <class T, class Write>
  QCoro::Task<> set(T SettingsProvider::*field, T value, Write write);

  SettingsService* settingsService_ = nullptr;
  bool initialized_ = false;
  SharedCompletion load_;

  LibraryDensity libraryDensity_ = LibraryDensity::normal;
  ViewMode viewMode_ = ViewMode::grid;
  EpisodePosterMode episodePosterMode_ = EpisodePosterMode::seriesPoster;
  bool showHeroSection_ = true;
  bool useGlobalHubs_ = true;
  bool showServerNameOnHubs_ = false;
  bool alwaysKeepSidebarOpen_ = false;
  bool showUnwatchedCount_ = true;
  bool hideSpoilers_ = false;
};
