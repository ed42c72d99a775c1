#pragma once
// The player options page's logic (MpvConfigScreen.qml): the user's libmpv options (each
// switchable) and named presets of them. Every change is written at once through the settings
// store; the player reads the enabled options when it next starts.
#include "models/mpv_config_entry.h"
#include "models/mpv_preset.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class SettingsService;

class MpvConfigScreenState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  // {key, value, isEnabled} per entry, in list order.
  Q_PROPERTY(QVariantList entries READ entryRows NOTIFY changed)
  // {name, count} per preset, in stored order.
  Q_PROPERTY(QVariantList presets READ presetRows NOTIFY changed)

 public:
  explicit MpvConfigScreenState(QObject* parent = nullptr);

  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  bool loading() const { return loading_; }
  QVariantList entryRows() const;
  QVariantList presetRows() const;
  const QList<MpvConfigEntry>& entries() const { return entries_; }
  const QList<MpvPreset>& presets() const { return presets_; }

  QCoro::Task<> loadSettings();
  // Each changes the list at once and starts writing it.
  void addEntry(MpvConfigEntry entry);
  void updateEntry(int index, MpvConfigEntry entry);
  Q_INVOKABLE void toggleEntry(int index);
  void deleteEntry(int index);
  // The entry dialog's answer: key and value trimmed; an edit keeps its enabled flag.
  void applyEntry(int editIndex, const QString& key, const QString& value);

  QCoro::Task<> savePreset(QString name);
  QCoro::Task<> loadPreset(QString name);
  QCoro::Task<> deletePreset(QString name);

  // From the view: the dialogs, then the change.
  Q_INVOKABLE void showEntryDialog(int editIndex = -1);
  Q_INVOKABLE void showDeleteEntryDialog(int index);
  Q_INVOKABLE void showSavePresetDialog();
  Q_INVOKABLE void loadPresetByName(const QString& name);
  Q_INVOKABLE void showDeletePresetDialog(const QString& name);

 signals:
  void viewChanged();
  void changed();

 private:
  void saveEntries();

  QPointer<QQuickItem> view_;
  SettingsService* settings_ = nullptr;
  bool loading_ = true;
  QList<MpvConfigEntry> entries_;
  QList<MpvPreset> presets_;
};
