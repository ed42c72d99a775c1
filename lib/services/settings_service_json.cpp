// The settings stored as JSON texts: key bindings, the older shortcut labels, media
// version choices, player options and option presets. A text that cannot be read back
// gives the key's default.
#include "services/settings_service.h"

#include "services/preferences_store.h"
#include "utils/json_text.h"

#include <QRegularExpression>
#include <QSet>
#include <nlohmann/json.hpp>
#include <limits>
#include <stdexcept>

using ordered_json = nlohmann::ordered_json;

namespace {

// Decodes a stored text; nothing when there is none or it is not JSON.
std::optional<ordered_json> decode(const std::optional<QString>& text) {
  // An absent key and unparsable text both come out as nullopt, so callers need a single check to
  // fall back to their defaults.
  if (!text) return std::nullopt;
  return parseJsonText(*text);
}

// The stored object, or an empty object when the text is not a JSON object.
ordered_json decodeObject(const std::optional<QString>& text) {
  // Arrays, numbers and a JSON null also count as unusable here. Callers can therefore look up
  // members or add new ones without checking the type first.
  auto json = decode(text);
  if (!json || !json->is_object()) return ordered_json::object();
  return *json;
}

// The 65 keys that survive being written and read back: letters, digits, Enter to Equal,
// Caps Lock, F1 to F12, and Home to Arrow Up.
const QSet<quint32>& storableKeys() {
  // Built once, on first use, then shared by reference. The three ranges hold 43, 13 and 9 usages,
  // 65 in total. The gaps leave out most punctuation (0x2F to 0x38) and Print Screen to Insert
  // (0x46 to 0x49). keyFromStoredText accepts a numeric code only if it is in this set, so a
  // further key must be added here before its written code can be read back.
  static const QSet<quint32> keys = [] {
    QSet<quint32> s;
    for (quint32 id = 0x04; id <= 0x2E; ++id) s.insert(keyboardUsage(id));
    for (quint32 id = 0x39; id <= 0x45; ++id) s.insert(keyboardUsage(id));
    for (quint32 id = 0x4A; id <= 0x52; ++id) s.insert(keyboardUsage(id));
    return s;
  }();
  return keys;
}

// Pads to eight lowercase hex digits, so 0x70004 becomes "00070004". keyFromStoredText matches
// exactly this shape; a change of width or letter case here must be made there too.
QString keyCode(quint32 key) { return QStringLiteral("%1").arg(key, 8, 16, QLatin1Char('0')); }

// Key names searched in a stored key text, in table order: named keys, function keys,
// digits, letters.
const QList<std::pair<QString, quint32>>& keyNames() {
  static const QList<std::pair<QString, quint32>> names = [] {
    using K = PhysicalKeys;
    QList<std::pair<QString, quint32>> n = {
        {QStringLiteral("space"), K::space},         {QStringLiteral("backspace"), K::backspace},
        {QStringLiteral("delete"), K::deleteKey},    {QStringLiteral("enter"), K::enter},
        {QStringLiteral("escape"), K::escape},       {QStringLiteral("tab"), K::tab},
        {QStringLiteral("capslock"), K::capsLock},   {QStringLiteral("arrowleft"), K::arrowLeft},
        {QStringLiteral("arrowup"), K::arrowUp},     {QStringLiteral("arrowright"), K::arrowRight},
        {QStringLiteral("arrowdown"), K::arrowDown}, {QStringLiteral("home"), K::home},
        {QStringLiteral("end"), K::end},             {QStringLiteral("pageup"), K::pageUp},
        {QStringLiteral("pagedown"), K::pageDown},   {QStringLiteral("equal"), K::equal},
        {QStringLiteral("minus"), K::minus}};
    // Relies on the twelve function keys having consecutive codes, so that i = 11 gives "f12" from
    // f1 + 11.
    for (quint32 i = 0; i < 12; ++i) n.append({QStringLiteral("f%1").arg(i + 1), K::f1 + i});
    // Zero stands apart because its usage follows that of 9 on the USB HID keyboard page; the loop
    // below can then count up from digit1.
    n.append({QStringLiteral("digit0"), keyboardUsage(0x27)});
    for (quint32 i = 1; i <= 9; ++i) n.append({QStringLiteral("digit%1").arg(i), K::digit1 + i - 1});
    // Names are lowercase because the search runs on lowercased text, while K::letter is given the
    // capital: 'c' yields "keyc" and letter('C').
    for (char c = 'a'; c <= 'z'; ++c) n.append({QStringLiteral("key") + QChar(c), K::letter(char(c - 'a' + 'A'))});
    return n;
  }();
  return names;
}

// A default carries at most one modifier; a stored HotKey may carry several.
struct DefaultHotkey {
  const char* action;
  quint32 key;
  std::optional<HotKeyModifier> modifier;
};

// The action names are also the member names in the stored JSON. Renaming one here would leave a
// user's saved binding under the old name, and the renamed action would go back to its default.
QList<DefaultHotkey> defaultHotkeyTable() {
  using K = PhysicalKeys;
  return {{"play_pause", K::space, {}},
          {"volume_up", K::arrowUp, {}},
          {"volume_down", K::arrowDown, {}},
          {"seek_forward", K::arrowRight, {}},
          {"seek_backward", K::arrowLeft, {}},
          {"seek_forward_large", K::arrowRight, HotKeyModifier::shift},
          {"seek_backward_large", K::arrowLeft, HotKeyModifier::shift},
          {"fullscreen_toggle", K::letter('F'), {}},
          {"mute_toggle", K::letter('M'), {}},
          {"subtitle_toggle", K::letter('S'), {}},
          {"audio_track_next", K::letter('A'), {}},
          {"subtitle_track_next", K::letter('S'), HotKeyModifier::shift},
          {"chapter_next", K::letter('N'), {}},
          {"chapter_previous", K::letter('P'), {}},
          {"speed_increase", K::equal, {}},
          {"speed_decrease", K::minus, {}},
          {"speed_reset", K::letter('R'), {}},
          {"sub_seek_next", K::arrowRight, HotKeyModifier::control},
          {"sub_seek_prev", K::arrowLeft, HotKeyModifier::control},
          {"shader_toggle", K::letter('G'), {}},
          {"skip_marker", K::enter, {}}};
}

// One stored binding; nothing when it cannot be decoded.
std::optional<HotKey> decodeHotkey(const ordered_json& value) {
  // Both members are required, even for a key without modifiers, for which encodeHotkey writes an
  // empty array.
  const auto key = value.find("key");
  const auto modifiers = value.find("modifiers");
  if (key == value.end() || !key->is_string() || modifiers == value.end() || !modifiers->is_array()) {
    return std::nullopt;
  }
  QList<HotKeyModifier> kept;
  for (const auto& m : *modifiers) {
    // A modifier that is not a string rejects the whole binding, while an unrecognised name is
    // just skipped: ["shift", 3] gives nothing, but ["shift", "other"] keeps shift.
    if (!m.is_string()) return std::nullopt;
    if (const auto modifier = hotKeyModifierFromName(QString::fromStdString(m.get<std::string>()))) {
      kept.append(*modifier);
    }
  }
  const auto physical = SettingsService::keyFromStoredText(QString::fromStdString(key->get<std::string>()));
  if (!physical) return std::nullopt;
  HotKey hotkey;
  hotkey.physicalKey = *physical;
  // With no modifier kept, the optional stays unset rather than holding an empty list, the same
  // form that getDefaultKeyboardHotkeys gives a plain key.
  if (!kept.isEmpty()) hotkey.modifiers = kept;
  return hotkey;
}

ordered_json encodeHotkey(const HotKey& hotkey) {
  ordered_json value = ordered_json::object();
  value["key"] = keyCode(hotkey.physicalKey).toStdString();
  // Starts as an array so that a key without modifiers is stored with [] and not null, which
  // decodeHotkey would reject.
  ordered_json modifiers = ordered_json::array();
  if (hotkey.modifiers) {
    for (HotKeyModifier m : *hotkey.modifiers) modifiers.push_back(hotKeyModifierName(m).toStdString());
  }
  value["modifiers"] = std::move(modifiers);
  return value;
}

// Reads a list of records; a single malformed element makes the whole list empty.
template <class Record>
QList<Record> readList(const std::optional<QString>& text) {
  const auto json = decode(text);
  if (!json || !json->is_array()) return {};
  QList<Record> out;
  try {
    // fromJson reports a bad element by throwing. The handler returns a fresh empty list instead
    // of out, so the elements read before the failure are dropped as well.
    for (const auto& element : *json) out.append(Record::fromJson(element));
  } catch (const std::exception&) {
    return {};
  }
  return out;
}

template <class Record>
QString writeList(const QList<Record>& records) {
  // Created explicitly as an array, since a default-constructed JSON value is null and an empty
  // list would be stored that way.
  ordered_json list = ordered_json::array();
  for (const Record& r : records) list.push_back(r.toJson());
  return compactJson(list);
}

}  // namespace

// Tries three readings from strictest to loosest: the bare code, the code inside a description,
// then a key name. A code that is well formed but not storable does not end the search; it falls
// through to the next reading.
std::optional<quint32> SettingsService::keyFromStoredText(const QString& text) {
  // One of the 65 codes, written as the store writes them.
  static const QRegularExpression codePattern(QStringLiteral("^[0-9a-f]{8}$"));
  if (codePattern.match(text).hasMatch()) {
    // Eight hex digits always fit in 32 bits, so the conversion needs no success flag here.
    const quint32 code = text.toUInt(nullptr, 16);
    if (storableKeys().contains(code)) return code;
  }
  // Lowercasing lets the usage pattern and the name table, both in lowercase, match text in any
  // letter case. The code test above ran on the original text and accepts lowercase digits only.
  const QString lower = text.toLower();
  // A key's own description: usbHidUsage: "0x00070004".
  static const QRegularExpression usagePattern(QStringLiteral(R"re(usbhidusage: "0x([0-9a-f]+)")re"));
  const QRegularExpressionMatch usage = usagePattern.match(lower);
  if (usage.hasMatch()) {
    // The pattern does not limit the number of digits, so the value can overflow 32 bits; ok then
    // turns false and the name search follows.
    bool ok = false;
    const quint32 code = usage.captured(1).toUInt(&ok, 16);
    if (ok && storableKeys().contains(code)) return code;
  }
  // A key name inside the text. Where several occur ("backspace" holds "space", "f11"
  // holds "f1"), the longest wins, so every name selects its own key.
  std::optional<std::pair<qsizetype, quint32>> best;
  for (const auto& [name, key] : keyNames()) {
    // For "backspace", "space" is found first with length 5, then "backspace" replaces it with
    // length 9. The strict comparison means that between names of equal length the earlier table
    // entry stays.
    if (lower.contains(name) && (!best || name.size() > best->first)) best = {{name.size(), key}};
  }
  if (best) return best->second;
  return std::nullopt;
}

OrderedMap<HotKey> SettingsService::getDefaultKeyboardHotkeys() {
  OrderedMap<HotKey> map;
  for (const DefaultHotkey& d : defaultHotkeyTable()) {
    HotKey hotkey;
    hotkey.physicalKey = d.key;
    // Set only when the table names a modifier, so a plain key keeps the optional unset.
    if (d.modifier) hotkey.modifiers = QList<HotKeyModifier>{*d.modifier};
    map.insert(QString::fromLatin1(d.action), hotkey);
  }
  return map;
}

QCoro::Task<OrderedMap<HotKey>> SettingsService::getKeyboardHotkeys() const {
  // Stored bindings are laid over the defaults, so an action missing from the stored text keeps
  // its default key, and an action unknown to the defaults is still returned.
  OrderedMap<HotKey> result = getDefaultKeyboardHotkeys();
  const auto json = decode(prefs_->getString(kKeyboardHotkeys));
  if (!json || !json->is_object()) co_return result;
  // Checks every value before any is applied: one that is not an object discards the whole stored
  // set. An object that merely fails to decode is milder, as the loop below skips it and that
  // action keeps its default.
  for (const auto& [action, value] : json->items()) {
    if (!value.is_object()) co_return getDefaultKeyboardHotkeys();
  }
  for (const auto& [action, value] : json->items()) {
    if (const auto hotkey = decodeHotkey(value)) result.insert(QString::fromStdString(action), *hotkey);
  }
  co_return result;
}

// Replaces the whole stored set. Leaving an action out does not unbind it, because the next read
// fills in its default.
QCoro::Task<> SettingsService::setKeyboardHotkeys(OrderedMap<HotKey> hotkeys) {
  ordered_json object = ordered_json::object();
  for (const auto& [action, hotkey] : hotkeys) object[action.toStdString()] = encodeHotkey(hotkey);
  co_await prefs_->setString(kKeyboardHotkeys, compactJson(object));
}

QCoro::Task<> SettingsService::setKeyboardHotkey(QString actionId, HotKey hotkey) {
  // Starts from the merged map, so the first single change also writes all the current defaults to
  // the store. Later edits to the default table then no longer reach that user for those actions.
  OrderedMap<HotKey> hotkeys = co_await getKeyboardHotkeys();
  hotkeys.insert(actionId, hotkey);
  co_await setKeyboardHotkeys(hotkeys);
}

// These labels are kept apart from the hotkey table, under their own key: rebinding through
// setKeyboardHotkey does not change them, and a changed default has to be edited in both places.
// shader_toggle and skip_marker have no label here.
OrderedMap<QString> SettingsService::getDefaultKeyboardShortcuts() {
  return {{QStringLiteral("play_pause"), QStringLiteral("Space")},
          {QStringLiteral("volume_up"), QStringLiteral("Arrow Up")},
          {QStringLiteral("volume_down"), QStringLiteral("Arrow Down")},
          {QStringLiteral("seek_forward"), QStringLiteral("Arrow Right")},
          {QStringLiteral("seek_backward"), QStringLiteral("Arrow Left")},
          {QStringLiteral("seek_forward_large"), QStringLiteral("Shift+Arrow Right")},
          {QStringLiteral("seek_backward_large"), QStringLiteral("Shift+Arrow Left")},
          {QStringLiteral("fullscreen_toggle"), QStringLiteral("F")},
          {QStringLiteral("mute_toggle"), QStringLiteral("M")},
          {QStringLiteral("subtitle_toggle"), QStringLiteral("S")},
          {QStringLiteral("audio_track_next"), QStringLiteral("A")},
          {QStringLiteral("subtitle_track_next"), QStringLiteral("Shift+S")},
          {QStringLiteral("chapter_next"), QStringLiteral("N")},
          {QStringLiteral("chapter_previous"), QStringLiteral("P")},
          {QStringLiteral("speed_increase"), QStringLiteral("Plus")},
          {QStringLiteral("speed_decrease"), QStringLiteral("Minus")},
          {QStringLiteral("speed_reset"), QStringLiteral("R")},
          {QStringLiteral("sub_seek_next"), QStringLiteral("Ctrl+Right")},
          {QStringLiteral("sub_seek_prev"), QStringLiteral("Ctrl+Left")}};
}

OrderedMap<QString> SettingsService::getKeyboardShortcuts() const {
  OrderedMap<QString> result = getDefaultKeyboardShortcuts();
  // Held in a named variable because items() refers to the object it is called on; looping over
  // the items() of a temporary would leave that reference dangling.
  const ordered_json stored = decodeObject(prefs_->getString(kKeyboardShortcuts));
  // Values of any JSON type are turned into text, so no entry is rejected here as a malformed
  // hotkey would be.
  for (const auto& [action, value] : stored.items()) result.insert(QString::fromStdString(action), jsonValueText(value));
  return result;
}

QCoro::Task<> SettingsService::setKeyboardShortcuts(OrderedMap<QString> shortcuts) {
  ordered_json object = ordered_json::object();
  for (const auto& [action, label] : shortcuts) object[action.toStdString()] = label.toStdString();
  co_await prefs_->setString(kKeyboardShortcuts, compactJson(object));
}

std::optional<int> SettingsService::getMediaVersionPreference(const QString& itemKey) const {
  const ordered_json stored = decodeObject(prefs_->getString(kMediaVersionPreferences));
  const auto it = stored.find(itemKey.toStdString());
  // A number written with a fraction, such as 2.0, is not an integer to the JSON library and
  // counts as no preference.
  if (it == stored.end() || !it->is_number_integer()) return std::nullopt;
  const auto value = it->get<qint64>();
  // Read as 64 bits first so that the range can be tested before narrowing: 3000000000 exceeds the
  // int maximum of 2147483647 and gives nothing instead of a wrapped index.
  if (value < 0 || value > std::numeric_limits<int>::max()) return std::nullopt;
  return int(value);
}

QCoro::Task<> SettingsService::setMediaVersionPreference(QString itemKey, int mediaIndex) {
  // The choices for all items share one text, so it is read, changed and written back whole. If
  // the stored text is unusable, the new text holds this one choice.
  ordered_json stored = decodeObject(prefs_->getString(kMediaVersionPreferences));
  stored[itemKey.toStdString()] = mediaIndex;
  co_await prefs_->setString(kMediaVersionPreferences, compactJson(stored));
}

QList<MpvConfigEntry> SettingsService::getMpvConfigEntries() const {
  return readList<MpvConfigEntry>(prefs_->getString(kMpvConfigEntries));
}

QCoro::Task<> SettingsService::setMpvConfigEntries(QList<MpvConfigEntry> entries) {
  co_await prefs_->setString(kMpvConfigEntries, writeList(entries));
}

OrderedMap<QString> SettingsService::getEnabledMpvConfigEntries() const {
  OrderedMap<QString> enabled;
  for (const MpvConfigEntry& e : getMpvConfigEntries()) {
    // Disabled entries are left out of this result but remain in the stored list.
    if (e.isEnabled) enabled.insert(e.key, e.value);
  }
  return enabled;
}

QList<MpvPreset> SettingsService::getMpvPresets() const {
  return readList<MpvPreset>(prefs_->getString(kMpvConfigPresets));
}

QCoro::Task<> SettingsService::writeMpvPresets(QList<MpvPreset> presets) {
  co_await prefs_->setString(kMpvConfigPresets, writeList(presets));
}

QCoro::Task<> SettingsService::saveMpvPreset(QString name, QList<MpvConfigEntry> entries) {
  QList<MpvPreset> presets = getMpvPresets();
  // Removing the old preset first keeps names unique, compared with case. Saving over a preset
  // also moves it to the end with a new time: with A, B, C stored, saving A gives B, C, A.
  presets.removeIf([&name](const MpvPreset& p) { return p.name == name; });
  presets.append(MpvPreset{name, entries, QDateTime::currentDateTime()});
  co_await writeMpvPresets(presets);
}

QCoro::Task<> SettingsService::loadMpvPreset(QString name) {
  const QList<MpvPreset> presets = getMpvPresets();
  for (const MpvPreset& p : presets) {
    if (p.name == name) {
      // Replaces the current entries instead of merging with them. The preset itself stays as
      // saved, so later edits to the current entries do not alter it.
      co_await setMpvConfigEntries(p.entries);
      co_return;
    }
  }
  // Reached with the current entries untouched, also when the preset list is empty because its
  // text could not be read. Being thrown inside a coroutine, the exception reaches the caller when
  // the task is awaited.
  throw std::runtime_error(("Preset not found: " + name).toStdString());
}

QCoro::Task<> SettingsService::deleteMpvPreset(QString name) {
  QList<MpvPreset> presets = getMpvPresets();
  // An unknown name removes nothing and raises no error, unlike in loadMpvPreset; the same list is
  // then written back. Entries already loaded from the deleted preset stay in use.
  presets.removeIf([&name](const MpvPreset& p) { return p.name == name; });
  co_await writeMpvPresets(presets);
}
