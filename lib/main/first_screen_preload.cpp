#include "main/first_screen_preload.h"

#include "utils/app_logger.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace first_screen_preload {

namespace {
constexpr const char* kStartedMark = "orbelFirstScreensPreloaded";
}

QList<QUrl> views() {
  // Where the module keeps the views (its qmldir prefers its resources).
  return {QUrl(QStringLiteral("qrc:/Orbel/main/MainApp.qml")),
          QUrl(QStringLiteral("qrc:/Orbel/main/OrientationAwareSetup.qml")),
          QUrl(QStringLiteral("qrc:/Orbel/screens/AuthScreen.qml"))};
}

QList<QQmlComponent*> start(QQmlEngine* engine) {
  QList<QQmlComponent*> started;
  if (!engine || engine->property(kStartedMark).toBool()) return started;
  engine->setProperty(kStartedMark, true);
  for (const QUrl& view : views()) {
    auto* component = new QQmlComponent(engine, view, QQmlComponent::Asynchronous, engine);
    // Only compiled, never created here: a view that does not compile is reported as the
    // navigator would report it, when it is opened.
    const auto report = [component] {
      if (component->isError())
        appLogger().w(QStringLiteral("A first screen could not be compiled ahead"), component->errorString());
    };
    QObject::connect(component, &QQmlComponent::statusChanged, component, report);
    report();
    started.append(component);
  }
  return started;
}

}  // namespace first_screen_preload
