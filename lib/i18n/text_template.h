#pragma once
// Texts with {name} placeholders, and the values that fill them.
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <concepts>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

// One parameter value of a text: a text as it stands, a whole number as its plain decimal digits
// (no grouping). Callers format durations, times, sizes and errors themselves.
class TextArg {
 public:
  TextArg(const QString& text) : text_(text) {}
  TextArg(QStringView text) : text_(text.toString()) {}
  TextArg(QLatin1String text) : text_(text) {}
  TextArg(const char* utf8) : text_(QString::fromUtf8(utf8)) {}
  template <std::integral Number>
    requires(!std::same_as<Number, bool> && !std::same_as<Number, char> && !std::same_as<Number, char16_t> &&
             !std::same_as<Number, char32_t> && !std::same_as<Number, wchar_t>)
  TextArg(Number number) : text_(QString::number(number)) {}

  const QString& text() const { return text_; }

 private:
  QString text_;
};

// What path lookup answers for a key with parameters: given every parameter by name, the text;
// nothing when one is missing. Values are inserted in their text form.
using TextFunction = std::function<std::optional<QString>(const QVariantMap& parameters)>;

// What path lookup answers for a key: its text, or the function of its parameters.
using TranslationValue = std::variant<QString, TextFunction>;

// Replaces each {name} of the template whose name is names[i] by values[i]; everything else stays.
QString fillTemplate(QStringView tpl, std::span<const QStringView> names, std::span<const QString> values);

// The named-parameter function of a template; names must outlive it (the key table's do).
TextFunction textFunction(const QString& tpl, std::span<const QStringView> names);

// The placeholder names of a template, each once.
QStringList templateParameters(QStringView tpl);
