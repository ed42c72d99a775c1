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
#include <cstdio>
#include <cstdlib>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::json;

// Reads `object` as R; a record that reads is written back and must read again into the same
// record (written out once more, it gives the same JSON).
template <class R>
std::optional<R> readAndKeep(const Json& object) {
  std::optional<R> record;
  try {
    record = R::fromJson(object);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  if constexpr (requires { record->toJson(); }) {
    const auto written = record->toJson();
    const std::optional<R> reread = R::fromJson(written);
    if (!reread || reread->toJson() != written) {
      std::fprintf(stderr, "record changed on its way through storage:\n%s\n%s\n", written.dump().c_str(),
                   reread ? reread->toJson().dump().c_str() : "(unreadable)");
      std::abort();
    }
  }
  return record;
}

template <class Read>
void tolerateReadErrors(Read read) {
  try {
    read();
  } catch (const std::invalid_argument&) {
  }
}

// The readers the client applies to an object found under `key` (the member holding it or
// its list; empty at the top of the answer), with the texts shown from what they gave.
void readObject(const Json& object, std::string_view key) {
  if (key == "Metadata" || key == "Directory") {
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
  }
  if (key == "Metadata") {
    readAndKeep<PlexPlaylist>(object);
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
  } else if (key == "Directory") {
    if (auto library = readAndKeep<PlexLibrary>(object)) (void)library->globalKey();
    readAndKeep<PlexFilter>(object);
    readAndKeep<PlexFilterValue>(object);
    readAndKeep<PlexSort>(object);
    readAndKeep<PlexFirstCharacter>(object);
  } else if (key == "Hub") {
    readAndKeep<PlexHub>(object);
  } else if (key == "Role") {
    readAndKeep<PlexRole>(object);
  } else if (key == "Media") {
    if (auto version = readAndKeep<PlexMediaVersion>(object)) (void)version->displayLabel();
  } else if (key == "Part") {
    tolerateReadErrors([&] { (void)PlexMediaInfo::fromPartJson(object); });
  } else if (key == "Stream") {
    readAndKeep<PlexAudioTrack>(object);
    readAndKeep<PlexSubtitleTrack>(object);
  } else if (key == "Chapter") {
    if (auto chapter = readAndKeep<PlexChapter>(object)) (void)chapter->label();
  } else if (key == "Marker") {
    readAndKeep<PlexMarker>(object);
  } else if (key == "connections") {
    if (auto connection = readAndKeep<PlexConnection>(object)) (void)connection->httpDirectUrl();
  } else if (key == "users") {
    readAndKeep<PlexHomeUser>(object);
  } else if (key == "entries") {
    readAndKeep<MpvConfigEntry>(object);
  } else if (key.empty() || key == "MediaContainer") {
    tolerateReadErrors([&] {
      const auto queue = PlayQueueResponse::fromJson(object, QStringLiteral("server"), QStringLiteral("Server"));
      (void)queue.selectedItem();
    });
    if (key.empty()) {
      readAndKeep<PlexServer>(object);
      readAndKeep<PlexHome>(object);
      readAndKeep<PlexUserProfile>(object);
      readAndKeep<UserSwitchResponse>(object);
      readAndKeep<MpvConfigEntry>(object);
      readAndKeep<MpvPreset>(object);
    }
  }
}

}  // namespace

int fuzzRecordReaders(const std::uint8_t* data, std::size_t size) {
  // As the HTTP client decodes a body: leniently as UTF-8, then as JSON.
  const QByteArray text =
      QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).toUtf8();
  const Json body = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
  if (body.is_discarded()) return 0;
  (void)BoolOrIntConverter::fromJson(body);

  // Every object of the answer, wherever it sits, with the key that holds it; found without
  // recursion, and a few dozen are plenty for inputs this small.
  constexpr std::size_t kMaxObjects = 64;
  std::vector<std::pair<const Json*, std::string_view>> pending{{&body, {}}};
  std::size_t visited = 0;
  while (!pending.empty() && visited < kMaxObjects) {
    const auto [value, key] = pending.back();
    pending.pop_back();
    if (value->is_object()) {
      ++visited;
      readObject(*value, key);
      for (auto it = value->begin(); it != value->end(); ++it)
        if (it->is_structured()) pending.emplace_back(&*it, it.key());
    } else if (value->is_array()) {
      for (const Json& entry : *value)
        if (entry.is_structured()) pending.emplace_back(&entry, key);
    }
  }
  return 0;
}
