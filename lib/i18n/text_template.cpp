/*
 * Finds {name} placeholders in texts and fills them in one pass from left to right. Filling and
 * listing share placeholderAt, so they agree on what a placeholder is. textFunction wraps the
 * filling for callers that hold their values in a map by name.
 */
#include "i18n/text_template.h"

#include <QStringList>

namespace {
// The placeholder at pos ("{name}"): its name, or an empty view when the brace opens none.
QStringView placeholderAt(QStringView tpl, qsizetype pos) {
  const qsizetype close = tpl.indexOf(u'}', pos + 1);
  if (close < 0) return {};
  const QStringView name = tpl.sliced(pos + 1, close - pos - 1);
  // In "{a{b}" the first brace opens nothing, as its name would be "a{b"; the second one gives
  // "b".
  if (name.isEmpty() || name.contains(u'{')) return {};
  return name;
}
}  // namespace

QString fillTemplate(QStringView tpl, std::span<const QStringView> names, std::span<const QString> values) {
  QString out;
  out.reserve(tpl.size() + 16 * qsizetype(values.size()));
  qsizetype pos = 0;
  while (pos < tpl.size()) {
    const qsizetype open = tpl.indexOf(u'{', pos);
    if (open < 0) break;
    const QStringView name = placeholderAt(tpl, open);
    std::size_t which = names.size();
    if (!name.isEmpty()) {
      for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (names[i] == name) {
          which = i;
          break;
        }
      }
    }
    // Only the brace is copied and the search resumes right behind it, so a placeholder nested in
    // stray text is still found: "{a{b}" with b = 1 gives "{a1".
    if (which == names.size()) {
      out += tpl.sliced(pos, open + 1 - pos);
      pos = open + 1;
      continue;
    }
    // An inserted value is not searched again, so braces inside it stay as they are.
    out += tpl.sliced(pos, open - pos);
    out += values[which];
    pos = open + name.size() + 2;
  }
  out += tpl.sliced(pos);
  return out;
}

TextFunction textFunction(const QString& tpl, std::span<const QStringView> names) {
  return [tpl, names](const QVariantMap& parameters) -> std::optional<QString> {
    QList<QString> values;
    values.reserve(qsizetype(names.size()));
    for (const QStringView name : names) {
      const auto it = parameters.constFind(name.toString());
      // Every listed name is required, even one this template does not use.
      if (it == parameters.cend()) return std::nullopt;
      values.append(it->toString());
    }
    return fillTemplate(tpl, names, {values.constData(), std::size_t(values.size())});
  };
}

QStringList templateParameters(QStringView tpl) {
  QStringList names;
  for (qsizetype open = tpl.indexOf(u'{'); open >= 0; open = tpl.indexOf(u'{', open + 1)) {
    const QStringView name = placeholderAt(tpl, open);
    if (!name.isEmpty() && !names.contains(name)) names.append(name.toString());
  }
  return names;
}
