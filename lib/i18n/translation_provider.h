#pragma once
// The locale scope of the views: QML reads its texts through it (Translations.t.settings.title,
// Translations.t.videoControls.endsAt({time: end})), so every binding follows a language switch.
#include "i18n/app_locale.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class LocaleSettings;
class QJSEngine;
class QQmlEngine;
class Translations;

class TranslationProvider : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Translations)
  QML_SINGLETON
  // The tree as JavaScript: groups are objects, a text key is its text, a key with parameters is
  // a function of one object holding them by name. Changes only when the tree object changes.
  Q_PROPERTY(QJSValue t READ t NOTIFY tChanged)

 public:
  TranslationProvider(LocaleSettings& settings, QJSEngine* engine, QObject* parent = nullptr);
  ~TranslationProvider() override;
  static TranslationProvider* create(QQmlEngine* qmlEngine, QJSEngine* engine);

  // The tree this scope carries.
  const Translations& tree() const { return *tree_; }
  QJSValue t();

 signals:
  void tChanged();

 private:
  void take(AppLocale locale);
  QJSValue buildScriptTree(const Translations& tree);

  LocaleSettings& settings_;
  QJSEngine* engine_;
  const Translations* tree_;
  QJSValue functionFactory_;
  QHash<const Translations*, QJSValue> scriptTrees_;
};
