/*
 * Sorts QVariants into the channel kinds and converts the rest to them. toChannelValue first asks
 * valueKind: scalars of a channel kind pass through, while lists and maps are rebuilt element by
 * element through recursion. An unsupported type then goes through a second switch on its exact
 * type, and after that a generic attempt to read it as a list.
 */
#include "engine/value.h"

#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <limits>

namespace engine {

ValueKind valueKind(const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    // A null QString is still text; only a QVariant without a value is null.
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr) return ValueKind::Null;
  }
  switch (value.metaType().id()) {
    case QMetaType::Bool: return ValueKind::Bool;
    case QMetaType::Int: return ValueKind::Int32;
    case QMetaType::LongLong: return ValueKind::Int64;
    case QMetaType::Double: return ValueKind::Double;
    case QMetaType::QString: return ValueKind::Text;
    case QMetaType::QVariantList: return ValueKind::List;
    case QMetaType::QVariantMap: return ValueKind::Map;
    default: return ValueKind::Unsupported;
  }
}

// Picks the narrowest channel integer: 2147483647 stays a 32-bit int, 2147483648 becomes a 64-bit
// one.
static QVariant integerValue(qint64 v) {
  if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max())
    return QVariant(static_cast<int>(v));
  return QVariant(static_cast<qlonglong>(v));
}

QVariant toChannelValue(const QVariant& value) {
  switch (valueKind(value)) {
    case ValueKind::Null: return {};
    case ValueKind::Bool:
    case ValueKind::Int32:
    // A qlonglong keeps its width however small it is: 5 stays Int64 here, whereas 5 held as a
    // qulonglong is narrowed to Int32 below.
    case ValueKind::Int64:
    case ValueKind::Double:
    case ValueKind::Text: return value;
    case ValueKind::List: {
      QVariantList out;
      const auto list = value.toList();
      out.reserve(list.size());
      for (const auto& v : list) out.append(toChannelValue(v));
      return out;
    }
    case ValueKind::Map: {
      QVariantMap out;
      const auto map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it) out.insert(it.key(), toChannelValue(it.value()));
      return out;
    }
    case ValueKind::Unsupported: break;
  }
  switch (value.metaType().id()) {
    case QMetaType::UInt: return integerValue(value.toUInt());
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    // Character types travel as numbers, so a char 'A' arrives as 65.
    case QMetaType::UChar: return QVariant(value.toInt());
    case QMetaType::Long: return integerValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
      const auto u = value.toULongLong();
      // Values above the signed 64-bit maximum would turn negative in the cast below; a double
      // keeps the magnitude but loses low digits, so 9223372036854775809 arrives as
      // 9223372036854775808.
      if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) return QVariant(static_cast<double>(u));
      return integerValue(static_cast<qint64>(u));
    }
    case QMetaType::Float: return QVariant(static_cast<double>(value.toFloat()));
    case QMetaType::QByteArray: return QVariant(QString::fromUtf8(value.toByteArray()));
    case QMetaType::QStringList: {
      QVariantList out;
      for (const auto& s : value.toStringList()) out.append(s);
      return out;
    }
    case QMetaType::QVariantHash: {
      QVariantMap out;
      const auto hash = value.toHash();
      for (auto it = hash.cbegin(); it != hash.cend(); ++it) out.insert(it.key(), toChannelValue(it.value()));
      return out;
    }
    default: break;
  }
  // Catches other list-like types. The recursion ends because toList() yields a QVariantList,
  // which takes the List branch above.
  if (value.canConvert<QVariantList>() && value.metaType().id() != QMetaType::QString)
    return toChannelValue(QVariant(value.toList()));
  // What fits no kind becomes null, also inside a list, where it keeps its position.
  return {};
}

}  // namespace engine
