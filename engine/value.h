#pragma once
// Values that cross a channel: null (invalid QVariant), bool, 32-bit int, 64-bit int,
// double, text, list and map with text keys. Anything else is converted to the nearest
// of these kinds (or null) before it is delivered, so both ends see the same kinds.
#include "engine/export.h"

#include <QVariant>

namespace engine {

enum class ValueKind { Null, Bool, Int32, Int64, Double, Text, List, Map, Unsupported };

ENGINE_EXPORT ValueKind valueKind(const QVariant& value);

// Returns the value restricted to the channel kinds (recursively for lists and maps).
ENGINE_EXPORT QVariant toChannelValue(const QVariant& value);

}  // namespace engine
