#pragma once
// The Settings tab's logic (SettingsScreen.qml): the values the page caches from the settings
// store, the switches that write them at once, the remembered row focus, and the actions of the
// tap rows (their dialogs live in settings_dialogs.cpp). The Appearance rows read the shared
// theme and display holders directly; the page keeps no copy of them.
#include "i18n/app_locale.h"
#include "mixins/screen_capabilities.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <optional>

class FocusMemoryTracker;
class KeyboardShortcutsService;
class SettingsDialogRequest;
class SettingsService;

// One of the five whole-number settings entered in the number dialog.
struct NumberSetting {
  QString rowKey;  // the row's focus key
  QString storeKey;
  int minimum = 0;
  int maximum = 0;
};

class SettingsScreenState : public QObject, public FocusableTab {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(FocusableTab)
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  // The fifteen cached values by store key ("buffer_size": 128, ...).
  Q_PROPERTY(QVariantMap values READ values NOTIFY changed)
  Q_PROPERTY(FocusMemoryTracker* focusTracker READ focusTracker CONSTANT)
  Q_PROPERTY(bool hasKeyboardShortcuts READ hasKeyboardShortcuts NOTIFY changed)
  // The download-location row: whether a custom folder is set, and the folder in force.
  Q_PROPERTY(bool hasCustomDownloadPath READ hasCustomDownloadPath NOTIFY changed)
  Q_PROPERTY(QString downloadPathDisplay READ downloadPathDisplay NOTIFY changed)
  Q_PROPERTY(bool showSidebarRow READ showSidebarRow CONSTANT)
  Q_PROPERTY(bool showClickVideoRow READ showClickVideoRow CONSTANT)
  // The language row: the interface language in force, by its own name; it follows every switch
  // (a reset's too).
  Q_PROPERTY(QString currentLanguageName READ currentLanguageName NOTIFY changed)

 public:
  explicit SettingsScreenState(QObject* parent = nullptr);
  ~SettingsScreenState() override;

  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  bool loading() const { return loading_; }
  QVariantMap values() const { return values_; }
  FocusMemoryTracker* focusTracker() const { return focusTracker_; }
  bool hasKeyboardShortcuts() const { return shortcuts_ != nullptr; }
  bool hasCustomDownloadPath() const;
  QString downloadPathDisplay() const;
  static bool showSidebarRow();
  static bool showClickVideoRow();

  // The name of a locale in its own language ("Deutsch").
  Q_INVOKABLE static QString localeName(const QString& code);
  Q_INVOKABLE static QString currentLocaleCode();
  static QString currentLanguageName() { return localeName(currentLocaleCode()); }

  Q_INVOKABLE void focusActiveTabIfReady() override;

  // Reads the cached values (and takes the shortcut service); clears the loading flag.
  QCoro::Task<> loadSettings();
  // Resolves once the first load has finished.
  QCoro::Task<> loaded();

  // A switch of a page-cached setting, by store key: moves at once, then writes.
  Q_INVOKABLE void setSwitch(const QString& storeKey, bool value);
  QCoro::Task<> applySwitch(QString storeKey, bool value);

  // The number dialog's rows, and what they accept.
  static std::optional<NumberSetting> numberSetting(const QString& rowKey);
  static QList<NumberSetting> numberSettings();
  // The error text for a typed value ("" when it is accepted); `label` names the unit.
  static QString numberError(const QString& text, int minimum, int maximum, const QString& label);
  // The typed text as a whole number as the dialog reads it (blanks, sign, 0x prefix).
  static std::optional<int> parseNumber(const QString& text);
  // Stores an accepted value of a number row; false (nothing written) outside its bounds.
  QCoro::Task<bool> saveNumber(QString rowKey, int value);

  static QList<int> bufferSizeOptions() { return {64, 128, 256, 512, 1024}; }
  void chooseBufferSize(int megabytes);

  // Stores the language, switches to it and rebuilds every view from the home route.
  QCoro::Task<> chooseLanguage(AppLocale locale);

  // The picked folder: stored when writable, with the notices the user sees; true when stored.
  QCoro::Task<bool> selectDownloadLocation(QString folder);
  QCoro::Task<> resetDownloadLocation();
  // Clears the cache, or resets every setting (and the running holders); an open confirmation
  // given stays busy meanwhile and closes once the work is done (on a failure it stays).
  QCoro::Task<> clearCache(QPointer<SettingsDialogRequest> dialog = {});
  QCoro::Task<> resetSettings(QPointer<SettingsDialogRequest> dialog = {});

  // A tap row: opens its dialog or its screen.
  Q_INVOKABLE void activateRow(const QString& rowKey);
  // The left arrow: to the side rail.
  Q_INVOKABLE void leftEdge() { emit sidebarRequested(); }

 signals:
  void viewChanged();
  void changed();
  void loadFinished();
  void sidebarRequested();

 private:
  QCoro::Task<> showThemeDialog();
  QCoro::Task<> showLanguageDialog();
  QCoro::Task<> showDisplayChoiceDialog(QString rowKey);
  QCoro::Task<> showBufferSizeDialog();
  QCoro::Task<> showNumberDialog(NumberSetting setting);
  QCoro::Task<> showDownloadLocationDialog();
  QCoro::Task<> pickDownloadFolder();
  QCoro::Task<> showClearCacheDialog();
  QCoro::Task<> showResetSettingsDialog();
  void setValue(const QString& storeKey, const QVariant& value);
  bool mounted() const { return !view_.isNull(); }

  QPointer<QQuickItem> view_;
  FocusMemoryTracker* focusTracker_;
  SettingsService* settings_ = nullptr;
  KeyboardShortcutsService* shortcuts_ = nullptr;
  bool loading_ = true;
  QVariantMap values_;
};
