#pragma once
// The application library's entry routine. The root view (Main.qml) starts it once; it brings
// up, in a fixed order, what the first frame depends on, then starts the application root
// (rootStarted), after which the root view shows the application.
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class QEvent;
class QJSEngine;
class QQmlEngine;
class QQuickItem;
class QWindow;

class AppStartup : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool rootStarted READ rootStarted NOTIFY rootStartedChanged)

 public:
  static constexpr qint64 kImageCacheBytes = 209715200;

  // The steps in their order, reported as they are reached.
  enum class Step {
    pointerGuard,
    settingsLoaded,
    localeRequested,
    imageCacheSet,
    storesLoaded,
    loggerLevelSet,
    downloadFoldersSet,
    servicesStarted,
    licensesRegistered,
    rootStarted,
  };
  Q_ENUM(Step)

  static AppStartup& instance();
  static AppStartup* create(QQmlEngine*, QJSEngine*);

  // Runs the entry routine once for the view tree of `rootItem`; later calls do nothing.
  Q_INVOKABLE void run(QQuickItem* rootItem);

  // The entry routine. `engine` receives the image provider, `window` is the window the
  // fullscreen monitor follows. Throws when an awaited step fails; the root is then not started.
  QCoro::Task<> main(QQmlEngine* engine, QWindow* window);

  bool rootStarted() const { return rootStarted_; }
  // True once the window of the view tree given to run() has shown a frame (the splash).
  bool firstFrameShown() const { return firstFrameShown_; }

  // The first screen after the splash is up and its page transition over: once the window has
  // drawn its next frame, the game controllers are opened and the memory that start-up freed
  // (mostly the scratch of compiling the first screens' shaders for software rendering) is
  // handed back to the system. Once only.
  Q_INVOKABLE void firstScreenSettled(QQuickItem* item);

  // The guard against pointer events at the view's origin: installed once for the process.
  static void installZeroOffsetPointerGuard_();
  static bool isPointerGuardInstalled();
  // The guard's handler: an event at exactly (0, 0) cancels its pointer (every item that
  // tracks it loses it) and goes no further. True when the event was absorbed.
  static bool absorbZeroOffsetPointerEvent_(QObject* watched, QEvent* event);
  // Adds the two shader licences to the licence registry.
  static void registerShaderLicenses_();

 signals:
  void stepReached(AppStartup::Step step);
  void rootStartedChanged();
  void failed(const QString& error);

 private:
  AppStartup() = default;
  void reach(Step step);

  bool running_ = false;
  bool rootStarted_ = false;
  bool firstFrameShown_ = false;
  bool memoryReleased_ = false;
  bool gamepadAfterFirstScreen_ = false;
  QPointer<QQuickItem> root_;
};
