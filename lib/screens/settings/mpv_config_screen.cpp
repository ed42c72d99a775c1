/*
 * Edits the player's option list and its named presets, both stored by the settings service.
 * loadSettings fills entries_ and presets_ and sets settings_, which the storing methods need.
 * Entry changes go into entries_ first, are announced with changed, and are then stored as a whole
 * list by saveEntries; preset changes go to the service first and are read back afterwards. The
 * dialog methods run as detached coroutines that collect the user's answer and call the matching
 * edit method.
 */
#include "screens/settings/mpv_config_screen.h"

#include "i18n/translations.h"
#include "screens/settings/settings_dialog_request.h"
#include "services/settings_service.h"
#include "utils/app_logger.h"
#include "utils/dialogs.h"
#include "utils/failure_text.h"
#include "utils/snackbar_helper.h"

MpvConfigScreenState::MpvConfigScreenState(QObject* parent) : QObject(parent) {
  // Passing the page as a QPointer parameter keeps it in the coroutine's frame and lets the code
  // after a wait notice that the page is gone.
  [](QPointer<MpvConfigScreenState> self) -> QCoro::Task<> {
    try {
      co_await self->loadSettings();
    } catch (...) {
      appLogger().e(QStringLiteral("Player options could not be loaded"), currentFailureText());
    }
  }(this);
}

void MpvConfigScreenState::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit viewChanged();
}

// Rows keep the order of entries_, so a row's position is the index the edit methods expect.
QVariantList MpvConfigScreenState::entryRows() const {
  QVariantList rows;
  for (const MpvConfigEntry& e : entries_)
    rows << QVariantMap{{QStringLiteral("key"), e.key}, {QStringLiteral("value"), e.value},
                        {QStringLiteral("isEnabled"), e.isEnabled}};
  return rows;
}

QVariantList MpvConfigScreenState::presetRows() const {
  QVariantList rows;
  // The count covers all of a preset's entries, disabled ones included.
  for (const MpvPreset& p : presets_)
    rows << QVariantMap{{QStringLiteral("name"), p.name}, {QStringLiteral("count"), int(p.entries.size())}};
  return rows;
}

QCoro::Task<> MpvConfigScreenState::loadSettings() {
  QPointer<MpvConfigScreenState> self(this);
  SettingsService* settings = co_await SettingsService::getInstance();
  if (!self) co_return;
  settings_ = settings;
  entries_ = settings->getMpvConfigEntries();
  presets_ = settings->getMpvPresets();
  loading_ = false;
  emit changed();
}

// The coroutine gets its own copy of the list and never touches the page, so storing can finish
// after the page has closed and later edits do not alter a save in progress. A failure is only
// logged; the list on the page keeps the change.
void MpvConfigScreenState::saveEntries() {
  if (!settings_) return;
  [](SettingsService* settings, QList<MpvConfigEntry> entries) -> QCoro::Task<> {
    try {
      co_await settings->setMpvConfigEntries(entries);
    } catch (...) {
      appLogger().e(QStringLiteral("Player options could not be stored"), currentFailureText());
    }
  }(settings_, entries_);
}

void MpvConfigScreenState::addEntry(MpvConfigEntry entry) {
  entries_.append(entry);
  emit changed();
  saveEntries();
}

// An index outside the list is ignored, so a stale row can do no harm here.
void MpvConfigScreenState::updateEntry(int index, MpvConfigEntry entry) {
  if (index < 0 || index >= entries_.size()) return;
  entries_[index] = entry;
  emit changed();
  saveEntries();
}

void MpvConfigScreenState::toggleEntry(int index) {
  // Checked here as well, because the entry is read before updateEntry makes its own check.
  if (index < 0 || index >= entries_.size()) return;
  updateEntry(index, entries_[index].copyWith(!entries_[index].isEnabled));
}

void MpvConfigScreenState::deleteEntry(int index) {
  if (index < 0 || index >= entries_.size()) return;
  entries_.removeAt(index);
  emit changed();
  saveEntries();
}

// Any index outside the list means a new entry. With three entries, index 1 replaces the second
// and keeps its enabled flag, while -1 appends a fourth that starts enabled. Blanks around key and
// value are removed in both cases.
void MpvConfigScreenState::applyEntry(int editIndex, const QString& key, const QString& value) {
  const bool editing = editIndex >= 0 && editIndex < entries_.size();
  MpvConfigEntry entry{key.trimmed(), value.trimmed(), editing ? entries_[editIndex].isEnabled : true};
  if (editing) updateEntry(editIndex, entry);
  else addEntry(entry);
}

QCoro::Task<> MpvConfigScreenState::savePreset(QString name) {
  // An empty list is not worth a preset, and before the settings are loaded there is nowhere to
  // store one.
  if (entries_.isEmpty() || !settings_) co_return;
  QPointer<MpvConfigScreenState> self(this);
  SettingsService* settings = settings_;
  co_await settings->saveMpvPreset(name.trimmed(), entries_);
  if (!self) co_return;
  // Read back from the service instead of being edited here, so the page shows what was actually
  // stored.
  presets_ = settings->getMpvPresets();
  emit changed();
  showSuccessSnackBar(view_, t().mpvConfig().presetSaved());
}

// The service does the loading and the page then reads the entries back, so no saveEntries call
// follows. Failures pass to the caller; loadPresetByName logs them.
QCoro::Task<> MpvConfigScreenState::loadPreset(QString name) {
  if (!settings_) co_return;
  QPointer<MpvConfigScreenState> self(this);
  SettingsService* settings = settings_;
  co_await settings->loadMpvPreset(name);
  if (!self) co_return;
  entries_ = settings->getMpvConfigEntries();
  emit changed();
  showAppSnackBar(view_, t().mpvConfig().presetLoaded());
}

QCoro::Task<> MpvConfigScreenState::deletePreset(QString name) {
  if (!settings_) co_return;
  QPointer<MpvConfigScreenState> self(this);
  SettingsService* settings = settings_;
  co_await settings->deleteMpvPreset(name);
  if (!self) co_return;
  // Only the presets are read again; entries_ keeps its content, even if it came from the deleted
  // preset.
  presets_ = settings->getMpvPresets();
  emit changed();
  showSuccessSnackBar(view_, t().mpvConfig().presetDeleted());
}

void MpvConfigScreenState::showEntryDialog(int editIndex) {
  [](QPointer<MpvConfigScreenState> self, int index) -> QCoro::Task<> {
    // Decided before the dialog opens, so the title, the prefilled fields and the later call agree
    // on whether this is an edit.
    const bool editing = index >= 0 && index < self->entries_.size();
    const auto& m = t().mpvConfig();
    auto* request = new SettingsDialogRequest();
    request->title = editing ? m.editProperty() : m.addProperty();
    request->options = {SettingsDialogRequest::option(editing ? self->entries_[index].key : QString(), m.propertyKey(),
                                                      m.propertyKeyHint()),
                        SettingsDialogRequest::option(editing ? self->entries_[index].value : QString(),
                                                      m.propertyValue(), m.propertyValueHint())};
    const QVariant answer = co_await openDialog(self->view_, QStringLiteral("MpvEntryDialog"), request);
    const QStringList fields = answer.toStringList();
    // A confirmed dialog answers with exactly two strings, key then value; anything else, such as
    // a dismissal, changes nothing.
    if (!self || fields.size() != 2) co_return;
    self->applyEntry(editing ? index : -1, fields[0], fields[1]);
  }(this, editIndex);
}

void MpvConfigScreenState::showDeleteEntryDialog(int index) {
  [](QPointer<MpvConfigScreenState> self, int i) -> QCoro::Task<> {
    const bool yes = co_await showDeleteConfirmation(self->view_, t().mpvConfig().deleteProperty(),
                                                     t().mpvConfig().confirmDeleteProperty());
    // The index dates from before the dialog; deleteEntry checks its range again.
    if (yes && self) self->deleteEntry(i);
  }(this, index);
}

void MpvConfigScreenState::showSavePresetDialog() {
  // Tested before asking for a name, since savePreset would drop the request anyway.
  if (entries_.isEmpty()) return;
  [](QPointer<MpvConfigScreenState> self) -> QCoro::Task<> {
    try {
      const auto& m = t().mpvConfig();
      const std::optional<QString> name =
          co_await showTextInputDialog(self->view_, m.saveAsPreset(), m.presetName(), m.presetNameHint());
      // No name means the dialog was cancelled.
      if (!name || !self) co_return;
      co_await self->savePreset(*name);
    } catch (...) {
      appLogger().e(QStringLiteral("The preset could not be saved"), currentFailureText());
    }
  }(this);
}

void MpvConfigScreenState::loadPresetByName(const QString& name) {
  [](QPointer<MpvConfigScreenState> self, QString preset) -> QCoro::Task<> {
    try {
      co_await self->loadPreset(preset);
    } catch (...) {
      appLogger().e(QStringLiteral("The preset could not be loaded"), currentFailureText());
    }
  }(this, name);
}

// Asks first and deletes only on a yes with the page still open. The try block covers the deletion
// too, since deletePreset passes its failures on.
void MpvConfigScreenState::showDeletePresetDialog(const QString& name) {
  [](QPointer<MpvConfigScreenState> self, QString preset) -> QCoro::Task<> {
    try {
      const bool yes = co_await showDeleteConfirmation(self->view_, t().mpvConfig().deletePreset(),
                                                       t().mpvConfig().confirmDeletePreset());
      if (yes && self) co_await self->deletePreset(preset);
    } catch (...) {
      appLogger().e(QStringLiteral("The preset could not be deleted"), currentFailureText());
    }
  }(this, name);
}
