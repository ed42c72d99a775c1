#pragma once
// Which image an episode card shows (a display setting, stored by value name).
enum class EpisodePosterMode { seriesPoster, seasonPoster, episodeThumbnail };
