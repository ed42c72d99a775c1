#!/usr/bin/env python3
"""Build-time tool of the text catalogue.

  generate  writes the C++ text tree (one class per group, one accessor per key) and the key table
            from the English texts;
  check     fails when a language file has a key that English lacks, a text whose placeholders
            differ from English, or anything that is not a text or a group.

Language files are JSON objects nested like the key paths ("videoControls": {"endsAt": ...}), with
{name} marking where the parameter `name` goes. Other languages may leave keys out: those fall back
to English one by one.
"""

import argparse
import json
import re
import sys

PLACEHOLDER = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\}")
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t
class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
decltype default delete do double dynamic_cast else enum explicit export extern false float for friend
goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private
protected public register reinterpret_cast requires return short signed sizeof static static_assert
static_cast struct switch template this thread_local throw true try typedef typeid typename union
unsigned using virtual void volatile wchar_t while xor xor_eq
emit signals slots foreach forever
""".split())


class CatalogueError(Exception):
    pass


def load_tree(path):
    """Reads a language file, refusing duplicate names (JSON readers silently keep the last one)."""

    def no_duplicates(pairs):
        seen = {}
        for name, value in pairs:
            if name in seen:
                raise CatalogueError(f"{path}: \"{name}\" appears twice in one object")
            seen[name] = value
        return seen

    try:
        with open(path, encoding="utf-8") as f:
            tree = json.load(f, object_pairs_hook=no_duplicates)
    except (OSError, ValueError) as e:
        raise CatalogueError(f"{path}: {e}") from e
    if not isinstance(tree, dict):
        raise CatalogueError(f"{path}: the file must hold one JSON object")
    return tree


def placeholders(text):
    """The parameter names of a text, in order of first appearance; a brace outside {name} is refused."""
    rest = PLACEHOLDER.sub("", text)
    if "{" in rest or "}" in rest:
        raise ValueError("has a brace that does not mark a parameter")
    names = []
    for name in PLACEHOLDER.findall(text):
        if name not in names:
            names.append(name)
    return names


def flatten_english(tree, path, errors, prefix=""):
    """The English keys in declaration order: [(path, text, parameters)]."""
    keys = []
    for name, value in tree.items():
        key = prefix + name
        if not IDENTIFIER.match(name):
            errors.append(f"{path}: {key}: a key name must be an identifier")
        elif isinstance(value, dict):
            if not value:
                errors.append(f"{path}: {key}: an English group must hold keys")
            keys += flatten_english(value, path, errors, key + ".")
        elif isinstance(value, str):
            try:
                keys.append((key, value, placeholders(value)))
            except ValueError as e:
                errors.append(f"{path}: {key}: {e}")
        else:
            errors.append(f"{path}: {key}: must be a text or a group")
    return keys


def read_english(path, tree=None):
    errors = []
    keys = flatten_english(load_tree(path) if tree is None else tree, path, errors)
    if errors:
        raise CatalogueError("\n".join(errors))
    return keys


def check_language(path, english_tree, english_params, errors):
    """Compares one language file with English, group by group."""

    def walk(node, english, prefix):
        for name, value in node.items():
            key = prefix + name
            if name not in english:
                errors.append(f"{path}: {key}: English has no such key")
            elif isinstance(english[name], dict):
                if isinstance(value, dict):
                    walk(value, english[name], key + ".")
                else:
                    errors.append(f"{path}: {key}: is a group in English")
            elif not isinstance(value, str):
                errors.append(f"{path}: {key}: must be a text")
            else:
                try:
                    mine = placeholders(value)
                except ValueError as e:
                    errors.append(f"{path}: {key}: {e}")
                    continue
                if set(mine) != set(english_params[key]):
                    want = ", ".join(sorted(english_params[key])) or "none"
                    got = ", ".join(sorted(mine)) or "none"
                    errors.append(f"{path}: {key}: parameters {{{got}}} differ from English {{{want}}}")

    walk(load_tree(path), english_tree, "")


def cmd_check(args):
    english_tree = load_tree(args.english)
    english_keys = read_english(args.english, english_tree)
    english_params = {key: params for key, _, params in english_keys}
    errors = []
    for path in args.languages:
        try:
            check_language(path, english_tree, english_params, errors)
        except CatalogueError as e:
            errors.append(str(e))
    if errors:
        raise CatalogueError("\n".join(errors))
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as f:
            f.write(f"{len(args.languages)} language files agree with English\n")


# --- C++ output ---------------------------------------------------------------------------------

def cpp_string(text):
    """A u"" literal and its length in UTF-16 code units."""
    out = []
    units = 0
    for ch in text:
        code = ord(ch)
        units += 2 if code > 0xFFFF else 1
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "?":
            out.append("\\?")  # no trigraphs, whatever the compiler
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code > 0xFFFF:
            out.append(f"\\U{code:08X}")
        else:
            out.append(f"\\u{code:04X}")
    return 'u"' + "".join(out) + '"', units


def member_name(name):
    return name + "_" if name in CPP_KEYWORDS else name


def class_name(group_path):
    return "Translations" + "".join(s[0].upper() + s[1:] for s in group_path.split(".")) + "En"


class Group:
    def __init__(self, path):
        self.path = path          # "" for the root
        self.keys = []            # (index, name, params) of the keys with an accessor
        self.subgroups = []       # [Group], in declaration order
        self.visible = False      # has an accessor, directly or below


def build_groups(keys, lookup_only):
    root = Group("")
    groups = {"": root}
    for index, (path, _, params) in enumerate(keys):
        segments = path.split(".")
        parent = root
        for depth in range(1, len(segments)):
            group_path = ".".join(segments[:depth])
            if group_path not in groups:
                groups[group_path] = Group(group_path)
                parent.subgroups.append(groups[group_path])
            parent = groups[group_path]
        if path not in lookup_only:
            parent.keys.append((index, segments[-1], params))
            node = parent
            while node is not None and not node.visible:
                node.visible = True
                node = groups.get(node.path.rpartition(".")[0]) if node.path else None
    for group in groups.values():
        names = [name for _, name, _ in group.keys] + [g.path.split(".")[-1] for g in group.subgroups]
        if len(set(names)) != len(names):
            raise CatalogueError(f"group {group.path or '(root)'} has a key and a group of the same name")
    return root, [g for path, g in groups.items() if path and g.visible]


def accessor_signature(name, params, owner=""):
    args = ", ".join(f"const TextArg& {member_name(p)}" for p in params)
    return f"QString {owner}{member_name(name)}({args}) const"


def generate(keys, lookup_only, header_path, source_path):
    root, groups = build_groups(keys, lookup_only)
    origin = "Generated by lib/i18n/generate_strings.py from lib/i18n/strings_en.json; do not edit."

    h = [f"// {origin}",
         "// The text tree: one class per group and one accessor per key, answering the texts of",
         "// whichever language the tree was built with. A key with parameters is a function of them.",
         "#pragma once",
         "",
         '#include "i18n/text_template.h"',
         "",
         "#include <QString>",
         "#include <QStringView>",
         "",
         "#include <initializer_list>",
         "#include <memory>",
         "#include <optional>",
         "#include <span>",
         "#include <vector>",
         "",
         "class Translations;",
         "",
         "// The catalogue's keys in declaration order (the order of path lookup).",
         "struct TranslationKeys {",
         f"  static constexpr int kCount = {len(keys)};",
         "  // The key of a path, or -1 when the path names no key (a group's own path included).",
         "  static int indexOf(QStringView path);",
         "  static QStringView path(int key);",
         "  static QStringView englishText(int key);",
         "  // In order of first appearance in the English text.",
         "  static std::span<const QStringView> parameters(int key);",
         "  // False for the keys that only path lookup reaches.",
         "  static bool hasAccessor(int key);",
         "};",
         ""]

    def emit_group_class(group):
        cls = class_name(group.path)
        visible_subgroups = [g for g in group.subgroups if g.visible]
        h.append(f"// {group.path}")
        h.append(f"class {cls} {{")
        h.append(" public:")
        h.append(f"  explicit {cls}(const Translations& root);")
        if visible_subgroups:
            h.append(f"  ~{cls}();")
        for _, name, params in group.keys:
            h.append(f"  {accessor_signature(name, params)};")
        for sub in visible_subgroups:
            h.append(f"  const {class_name(sub.path)}& {member_name(sub.path.split('.')[-1])}() const;")
        h.append("")
        h.append(" private:")
        h.append("  const Translations& root_;")
        for sub in visible_subgroups:
            h.append(f"  mutable std::unique_ptr<{class_name(sub.path)}> {sub.path.split('.')[-1]}_;")
        h.append("};")
        h.append("")

    # Subgroups first, so every class is complete where its parent names it.
    for group in sorted(groups, key=lambda g: -g.path.count(".")):
        emit_group_class(group)

    top = [g for g in root.subgroups if g.visible]
    h += ["// The root of a tree. Group objects are built on their first read and kept.",
          "class Translations {",
          " public:",
          "  // A tree answering the given texts: one template per key, indexed like TranslationKeys.",
          "  explicit Translations(std::vector<QString> texts);",
          "  ~Translations();",
          "  Translations(const Translations&) = delete;",
          "  Translations& operator=(const Translations&) = delete;",
          "",
          "  // The English tree.",
          "  static std::unique_ptr<Translations> english();",
          ""]
    for g in top:
        h.append(f"  const {class_name(g.path)}& {member_name(g.path)}() const;")
    h += ["",
          "  // Path lookup (\"videoControls.endsAt\"): a text key's text, a function of a function key's",
          "  // named parameters, nothing for any other path. Exact and case-sensitive.",
          "  std::optional<TranslationValue> operator[](QStringView path) const;",
          "",
          "  // A key's text as this tree holds it, placeholders unfilled.",
          "  const QString& templateOf(int key) const { return texts_[key]; }",
          "",
          " private:"]
    for g in groups:
        h.append(f"  friend class {class_name(g.path)};")
    h += ["  QString format(int key, std::initializer_list<QString> values) const;",
          "",
          "  std::vector<QString> texts_;"]
    for g in top:
        h.append(f"  mutable std::unique_ptr<{class_name(g.path)}> {g.path}_;")
    h += ["};", ""]

    # Source: the key table, then the accessors.
    c = [f"// {origin}",
         '#include "i18n/strings_en.h"',
         "",
         "#include <QHash>",
         "",
         "namespace {",
         "struct KeyEntry {",
         "  QStringView path;",
         "  QStringView english;",
         "  int firstParameter;",
         "  int parameterCount;",
         "  bool accessor;",
         "};",
         ""]
    all_params = []
    entries = []
    for index, (path, text, params) in enumerate(keys):
        p_lit, p_len = cpp_string(path)
        t_lit, t_len = cpp_string(text)
        entries.append(f"    {{QStringView({p_lit}, {p_len}), QStringView({t_lit}, {t_len}), {len(all_params)}, "
                       f"{len(params)}, {'false' if path in lookup_only else 'true'}}},")
        all_params += params
    c.append("constexpr QStringView kParameters[] = {")
    for name in all_params:
        lit, n = cpp_string(name)
        c.append(f"    QStringView({lit}, {n}),")
    c.append("};")
    c.append("")
    c.append(f"constexpr KeyEntry kKeys[{len(keys)}] = {{")
    c += entries
    c += ["};",
          "}  // namespace",
          "",
          "int TranslationKeys::indexOf(QStringView path) {",
          "  static const QHash<QStringView, int> index = [] {",
          "    QHash<QStringView, int> map;",
          "    map.reserve(kCount);",
          "    for (int key = 0; key < kCount; ++key) map.insert(kKeys[key].path, key);",
          "    return map;",
          "  }();",
          "  return index.value(path, -1);",
          "}",
          "",
          "QStringView TranslationKeys::path(int key) { return kKeys[key].path; }",
          "",
          "QStringView TranslationKeys::englishText(int key) { return kKeys[key].english; }",
          "",
          "std::span<const QStringView> TranslationKeys::parameters(int key) {",
          "  return {kParameters + kKeys[key].firstParameter, std::size_t(kKeys[key].parameterCount)};",
          "}",
          "",
          "bool TranslationKeys::hasAccessor(int key) { return kKeys[key].accessor; }",
          "",
          "Translations::Translations(std::vector<QString> texts) : texts_(std::move(texts)) {",
          "  texts_.resize(TranslationKeys::kCount);",
          "}",
          "",
          "Translations::~Translations() = default;",
          "",
          "std::unique_ptr<Translations> Translations::english() {",
          "  std::vector<QString> texts;",
          "  texts.reserve(TranslationKeys::kCount);",
          "  // The English texts stay in the library's constant data: no copy.",
          "  for (const KeyEntry& entry : kKeys)",
          "    texts.push_back(QString::fromRawData(entry.english.data(), entry.english.size()));",
          "  return std::make_unique<Translations>(std::move(texts));",
          "}",
          "",
          "QString Translations::format(int key, std::initializer_list<QString> values) const {",
          "  return fillTemplate(texts_[key], TranslationKeys::parameters(key), {values.begin(), values.size()});",
          "}",
          "",
          "std::optional<TranslationValue> Translations::operator[](QStringView path) const {",
          "  const int key = TranslationKeys::indexOf(path);",
          "  if (key < 0) return std::nullopt;",
          "  if (kKeys[key].parameterCount == 0) return TranslationValue(texts_[key]);",
          "  return TranslationValue(textFunction(texts_[key], TranslationKeys::parameters(key)));",
          "}",
          ""]

    def lazy(owner, cls, member, slot):
        return [f"const {cls}& {owner}::{member}() const {{",
                f"  if (!{slot}) {slot} = std::make_unique<{cls}>({'*this' if owner == 'Translations' else 'root_'});",
                f"  return *{slot};",
                "}",
                ""]

    for g in top:
        c += lazy("Translations", class_name(g.path), member_name(g.path), g.path + "_")
    for group in groups:
        cls = class_name(group.path)
        visible_subgroups = [g for g in group.subgroups if g.visible]
        c.append(f"{cls}::{cls}(const Translations& root) : root_(root) {{}}")
        c.append("")
        if visible_subgroups:
            c.append(f"{cls}::~{cls}() = default;")
            c.append("")
        for index, name, params in group.keys:
            c.append(f"{accessor_signature(name, params, cls + '::')} {{")
            if params:
                values = ", ".join(f"{member_name(p)}.text()" for p in params)
                c.append(f"  return root_.format({index}, {{{values}}});")
            else:
                c.append(f"  return root_.templateOf({index});")
            c.append("}")
            c.append("")
        for sub in visible_subgroups:
            last = sub.path.split(".")[-1]
            c += lazy(cls, class_name(sub.path), member_name(last), last + "_")

    write_if_changed(header_path, "\n".join(h))
    write_if_changed(source_path, "\n".join(c))


def write_if_changed(path, content):
    """Leaves an unchanged file alone, so its dependants are not rebuilt."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


def read_lookup_only(path, english_keys):
    known = {key for key, _, _ in english_keys}
    lookup_only = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line not in known:
                raise CatalogueError(f"{path}:{number}: {line} is not an English key")
            lookup_only.add(line)
    return lookup_only


def cmd_generate(args):
    keys = read_english(args.english)
    lookup_only = read_lookup_only(args.lookup_only, keys)
    generate(keys, lookup_only, args.header, args.source)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    gen = sub.add_parser("generate")
    gen.add_argument("--english", required=True)
    gen.add_argument("--lookup-only", required=True)
    gen.add_argument("--header", required=True)
    gen.add_argument("--source", required=True)
    gen.set_defaults(run=cmd_generate)
    check = sub.add_parser("check")
    check.add_argument("--english", required=True)
    check.add_argument("--stamp")
    check.add_argument("languages", nargs="*")
    check.set_defaults(run=cmd_check)
    args = parser.parse_args()
    try:
        args.run(args)
    except CatalogueError as e:
        print(f"text catalogue: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
