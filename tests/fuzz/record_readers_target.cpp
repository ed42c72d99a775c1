// The record readers against any server answer. A reader either gives a record or refuses the
// JSON with std::invalid_argument (RecordReadError, or the account records' own refusal);
// anything else escaping (another exception, a crash, a sanitizer report) is a fault. A record
// that reads must also write back into JSON that reads again, the way the offline cache and the
// stored server list keep them.
#include "fuzz_targets.h"

#include "models/mpv_config_entry.h"
#include "models/mpv_preset.h"
#include "models/play_queue_response.h"
#include "models/plex_file_info.h"
#include "models/plex_filter.h"
#include "models/plex_first_character.h"
#include "models/plex_home.h"
#include "models/plex_home_user.h"
#include "models/plex_hub.h"
#include "models/plex_library.h"
#include "models/plex_media_info.h"
#include "models/plex_media_version.h"
#include "models/plex_metadata.h"
#include "models/plex_playback_extras.h"
#include "models/plex_playlist.h"
#include "models/plex_server.h"
#include "models/plex_sort.h"
#include "models/plex_user_profile.h"
#include "models/user_switch_response.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using Json = nlohmann::json;

// Reads `object` as R; a record that reads is written back and must read again.
template <class R>
std::optional<R> readAndKeep(const Json& object) {
  std::optional<R> record;
  try {
    record = R::fromJson(object);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  if constexpr (requires { record->toJson(); }) (void)R::fromJson(record->toJson());
  return record;
}

template <class Read>
void tolerateReadErrors(Read read) {
  try {
    read();
  } catch (const std::invalid_argument&) {
  }
}

// Every reader on one object of the answer, with the texts shown from what it gave.
void readObject(const Json& object) {
  if (auto item = readAndKeep<PlexMetadata>(object)) {
    (void)item->displayTitle();
    (void)item->displaySubtitle();
    (void)item->globalKey();
    (void)item->posterThumb();
    (void)item->shouldHideSpoiler();
  }
  tolerateReadErrors([&] {
    Json copy = object;
    (void)PlexMetadata::fromJsonWithImages(copy);
  });
  readAndKeep<PlexRole>(object);
  readAndKeep<PlexHub>(object);
  if (auto library = readAndKeep<PlexLibrary>(object)) (void)library->globalKey();
  readAndKeep<PlexPlaylist>(object);
  readAndKeep<PlexFilter>(object);
  readAndKeep<PlexFilterValue>(object);
  readAndKeep<PlexSort>(object);
  readAndKeep<PlexFirstCharacter>(object);
  if (auto version = readAndKeep<PlexMediaVersion>(object)) (void)version->displayLabel();
  readAndKeep<PlexAudioTrack>(object);
  readAndKeep<PlexSubtitleTrack>(object);
  tolerateReadErrors([&] { (void)PlexMediaInfo::fromPartJson(object); });
  if (auto chapter = readAndKeep<PlexChapter>(object)) (void)chapter->label();
  readAndKeep<PlexMarker>(object);
  tolerateReadErrors([&] { (void)PlaybackExtras::fromMetadataJson(&object); });
  tolerateReadErrors([&] {
    if (const auto info = PlexFileInfo::fromMetadataJson(object)) {
      (void)info->durationFormatted();
      (void)info->fileSizeFormatted();
      (void)info->audioChannelsFormatted();
      (void)info->aspectRatioFormatted();
      (void)info->frameRateFormatted();
      (void)info->bitrateFormatted();
      (void)info->resolutionFormatted();
    }
  });
  tolerateReadErrors([&] {
    const auto queue = PlayQueueResponse::fromJson(object, QStringLiteral("server"), QStringLiteral("Server"));
    (void)queue.selectedItem();
  });
  if (auto connection = readAndKeep<PlexConnection>(object)) (void)connection->httpDirectUrl();
  readAndKeep<PlexServer>(object);
  readAndKeep<PlexHome>(object);
  readAndKeep<PlexHomeUser>(object);
  readAndKeep<PlexUserProfile>(object);
  readAndKeep<UserSwitchResponse>(object);
  readAndKeep<MpvConfigEntry>(object);
  readAndKeep<MpvPreset>(object);
}

}  // namespace

int fuzzRecordReaders(const std::uint8_t* data, std::size_t size) {
  // As the HTTP client decodes a body: leniently as UTF-8, then as JSON.
  const QByteArray text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).toUtf8();
  const Json body = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
  if (body.is_discarded()) return 0;
  (void)BoolOrIntConverter::fromJson(body);

  // Every object of the answer, wherever it sits (a list entry, a container, a nested record),
  // found without recursion; a few dozen are plenty for inputs this small.
  constexpr std::size_t kMaxObjects = 64;
  std::vector<const Json*> pending{&body};
  std::size_t visited = 0;
  while (!pending.empty() && visited < kMaxObjects) {
    const Json* value = pending.back();
    pending.pop_back();
    if (value->is_object()) {
      ++visited;
      readObject(*value);
    }
    if (value->is_structured())
      for (const Json& child : *value) pending.push_back(&child);
  }
  return 0;
}
