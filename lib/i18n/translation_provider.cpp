#include "i18n/translation_provider.h"

#include "i18n/locale_settings.h"
#include "i18n/strings_en.h"

#include <QJSEngine>
#include <QJsonObject>
#include <QMap>
#include <QQmlEngine>

namespace {
// Makes the function of a key with parameters: it takes them by name, all required.
const char* const kFunctionFactory = R"JS(
(function (template, names) {
  return function (parameters) {
    for (var i = 0; i < names.length; ++i) {
      if (parameters === null || typeof parameters !== "object" || !(names[i] in parameters))
        throw new TypeError("missing parameter " + names[i]);
    }
    return template.replace(/\{([A-Za-z_][A-Za-z0-9_]*)\}/g, function (whole, name) {
      return names.indexOf(name) >= 0 ? String(parameters[name]) : whole;
    });
  };
})
)JS";
}  // namespace

TranslationProvider::TranslationProvider(LocaleSettings& settings, QJSEngine* engine, QObject* parent)
    : QObject(parent), settings_(settings), engine_(engine), tree_(&settings.currentTree()) {
  connect(&settings_, &LocaleSettings::localeSwitched, this, &TranslationProvider::take);
}

TranslationProvider::~TranslationProvider() = default;

TranslationProvider* TranslationProvider::create(QQmlEngine* /*qmlEngine*/, QJSEngine* engine) {
  return new TranslationProvider(LocaleSettings::instance(), engine);
}

void TranslationProvider::take(AppLocale locale) {
  // While another switch is still building this locale's tree, the current tree stands in.
  const Translations* next = settings_.tree(locale);
  if (!next) next = &settings_.currentTree();
  if (next == tree_) return;  // same tree object: nothing to rebuild
  tree_ = next;
  emit tChanged();
}

QJSValue TranslationProvider::t() {
  auto it = scriptTrees_.find(tree_);
  if (it == scriptTrees_.end()) it = scriptTrees_.insert(tree_, buildScriptTree(*tree_));
  return *it;
}

QJSValue TranslationProvider::buildScriptTree(const Translations& tree) {
  if (functionFactory_.isUndefined()) functionFactory_ = engine_->evaluate(QString::fromUtf8(kFunctionFactory));
  // The plain texts go over in one conversion of a JSON tree (one value at a time through the
  // script engine's API took milliseconds, while the first screen after the splash was made);
  // the keys with parameters then become functions.
  struct Group {
    QMap<QString, Group> groups;
    QJsonObject texts;
    QJsonObject toJson() const {
      QJsonObject object = texts;
      for (auto it = groups.begin(); it != groups.end(); ++it) object.insert(it.key(), it->toJson());
      return object;
    }
  };
  Group root;
  QList<int> withParameters;
  for (int key = 0; key < TranslationKeys::kCount; ++key) {
    if (!TranslationKeys::hasAccessor(key)) continue;
    const QList<QStringView> segments = TranslationKeys::path(key).split(u'.');
    Group* group = &root;
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) group = &group->groups[segments[i].toString()];
    group->texts.insert(segments.last().toString(), tree.templateOf(key));
    if (!TranslationKeys::parameters(key).empty()) withParameters.append(key);
  }
  QJSValue script = engine_->toScriptValue(root.toJson());
  for (int key : withParameters) {
    const QList<QStringView> segments = TranslationKeys::path(key).split(u'.');
    QJSValue group = script;
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) group = group.property(segments[i].toString());
    const auto parameters = TranslationKeys::parameters(key);
    QJSValue names = engine_->newArray(uint(parameters.size()));
    for (std::size_t i = 0; i < parameters.size(); ++i) names.setProperty(quint32(i), parameters[i].toString());
    group.setProperty(segments.last().toString(), functionFactory_.call({QJSValue(tree.templateOf(key)), names}));
  }
  return script;
}
