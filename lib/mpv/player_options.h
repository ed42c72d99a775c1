#pragma once
// The user's own player options (the enabled entries of the settings, key to value in
// stored order), set on a player after the application's own options.
#include "utils/ordered_map.h"

#include <qcoro/qcorotask.h>

class Player;

// Sets each option in order; one that fails is logged and skipped. Never fails.
QCoro::Task<> applyUserPlayerOptions(Player& player, OrderedMap<QString> options);
