/*
 * Reads JSON as text and writes values back as text. Scanner walks a string_view with one cursor
 * that only moves forward, and leadingListEntries drives it to find where a list's first entries
 * begin and end without building any value. parseJsonText does build the whole value, once
 * jsonNestsDeeperThan has accepted the nesting. One template serves both nlohmann types in
 * jsonValueText.
 */
#include "utils/json_text.h"

#include <nlohmann/json.hpp>

namespace {
template <class Json>
QString valueText(const Json& value) {
  // dump() would quote and escape a string, so strings are taken out directly; the list [1, 2]
  // comes out as [1,2].
  if (value.is_string()) return QString::fromStdString(value.template get<std::string>());
  return QString::fromStdString(value.dump());
}

// A cursor over JSON text that steps over whole values without building them.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  std::size_t at() const { return at_; }
  static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void skipSpace() {
    while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
  }
  // Takes `c` after any spaces.
  bool take(char c) {
    skipSpace();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool peek(char c) {
    skipSpace();
    return at_ < text_.size() && text_[at_] == c;
  }
  // A string, its raw text (escapes as written) without the quotes.
  std::optional<std::string_view> string() {
    if (!take('"')) return std::nullopt;
    const std::size_t from = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      // An escape takes the next character with it, so \" does not end the string. Text ending in
      // a backslash leaves at_ one past the size, so bounds tests must use < or >=, not equality.
      if (c == '\\') ++at_;
      else if (c == '"') return text_.substr(from, at_ - 1 - from);
    }
    return std::nullopt;
  }
  // Steps over one value of any kind.
  bool skipValue() {
    skipSpace();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') return string().has_value();
    if (c == '{' || c == '[') {
      // The opening bracket itself raises depth to 1: for [1,[2]] it runs 1, 2, 1, 0, and the
      // value ends at the last bracket.
      int depth = 0;
      while (at_ < text_.size()) {
        const char d = text_[at_];
        if (d == '"') {
          if (!string()) return false;
          continue;
        }
        ++at_;
        if (d == '{' || d == '[') ++depth;
        else if ((d == '}' || d == ']') && --depth == 0) return true;
      }
      return false;
    }
    // A number or literal ends before a comma, closing bracket or space, which stays unread for
    // the caller. An empty run, as in [,1], means there is no value.
    const std::size_t from = at_;
    while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']' && !isSpace(text_[at_]))
      ++at_;
    return at_ > from;
  }
  // Inside an object just opened: moves to the value of member `name` at this level.
  bool findMember(std::string_view name) {
    if (peek('}')) return false;
    while (true) {
      const std::optional<std::string_view> key = string();
      if (!key || !take(':')) return false;
      // Keys are compared as written, so one spelled with escapes does not match its plain name.
      if (*key == name) return true;
      if (!skipValue()) return false;
      if (!take(',')) return false;
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<JsonListSlice> leadingListEntries(std::string_view text, std::initializer_list<std::string_view> path,
                                                int count) {
  Scanner scan(text);
  for (std::string_view name : path) {
    if (!scan.take('{') || !scan.findMember(name)) return std::nullopt;
  }
  if (!scan.take('[')) return std::nullopt;
  scan.skipSpace();
  JsonListSlice slice;
  // With path {"a"} and count 2, {"a":[1, 2, 3]} gives begin 6, end 10 and more true; end is taken
  // before the comma is consumed.
  slice.begin = slice.end = scan.at();
  if (scan.peek(']')) return slice;
  while (slice.entries < count) {
    if (!scan.skipValue()) return std::nullopt;
    slice.end = scan.at();
    ++slice.entries;
    if (scan.take(']')) return slice;
    if (!scan.take(',')) return std::nullopt;
  }
  slice.more = true;
  return slice;
}

bool jsonNestsDeeperThan(const char* begin, const char* end, int limit) {
  int depth = 0;
  bool inString = false;
  for (const char* p = begin; p < end; ++p) {
    const char c = *p;
    if (inString) {
      if (c == '\\') {
        if (++p == end) break;  // the escaped character is skipped
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<nlohmann::ordered_json> parseJsonText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  if (jsonNestsDeeperThan(utf8.constData(), utf8.constData() + utf8.size())) return std::nullopt;
  // The last argument turns exceptions off, so text that is not JSON comes back as a discarded
  // value.
  nlohmann::ordered_json json =
      nlohmann::ordered_json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

QString compactJson(const nlohmann::ordered_json& json) { return QString::fromStdString(json.dump()); }

QString jsonValueText(const nlohmann::json& value) { return valueText(value); }
QString jsonValueText(const nlohmann::ordered_json& value) { return valueText(value); }
