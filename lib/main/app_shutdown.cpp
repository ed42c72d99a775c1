#include "main/app_shutdown.h"

#include "services/plex_http_client.h"
#include "utils/app_logger.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <memory>

AppShutdown& AppShutdown::instance() {
  static auto* shutdown = new AppShutdown();
  return *shutdown;
}

void AppShutdown::addStep(QObject* owner, const QString& name, std::function<QCoro::Task<>()> step, Stage stage) {
  steps_.append({owner, name, std::move(step), stage});
}

void AppShutdown::removeSteps(QObject* owner) {
  steps_.removeIf([owner](const Step& s) { return !s.owner || s.owner == owner; });
}

namespace {
// Runs a step and says when it ended; `done` outlives the wait when the step is left behind.
QCoro::Task<> runStep(std::function<QCoro::Task<>()> step, QString name, std::shared_ptr<bool> done,
                      std::function<void()> ended) {
  try {
    co_await step();
  } catch (const std::exception& e) {
    appLogger().e(QStringLiteral("Shutdown step failed: ") + name, QString::fromUtf8(e.what()));
  } catch (...) {
    appLogger().e(QStringLiteral("Shutdown step failed: ") + name);
  }
  *done = true;
  ended();
}
}  // namespace

QCoro::Task<> AppShutdown::runSteps(std::chrono::milliseconds bound) {
  QElapsedTimer elapsed;
  elapsed.start();
  QList<Step> steps = steps_;
  std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.stage < b.stage; });
  for (const Step& step : steps) {
    if (!step.owner || !step.run) continue;
    const qint64 left = bound.count() - elapsed.elapsed();
    if (left <= 0) {
      appLogger().w(QStringLiteral("Shutdown: no time left for ") + step.name);
      continue;
    }
    // The wait ends when this step ends or at the bound, whichever comes first.
    const int id = ++stepCount_;
    auto done = std::make_shared<bool>(false);
    QPointer<AppShutdown> self(this);
    runStep(step.run, step.name, done, [self, id] {
      if (self) emit self->stepEnded(id);
    });
    if (!*done) {
      QTimer deadline;
      deadline.setSingleShot(true);
      connect(&deadline, &QTimer::timeout, this, [this, id] { emit stepEnded(id); });
      deadline.start(int(left));
      while (co_await qCoro(this, &AppShutdown::stepEnded) != id) {
      }
    }
    if (!*done) appLogger().w(QStringLiteral("Shutdown: gave up waiting for ") + step.name);
  }
}

void AppShutdown::guardWindowClose(QWindow* window, QObject* owner) {
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  windowOwner_ = owner;
  if (window) window->installEventFilter(this);
}

bool AppShutdown::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Close || watched != window_ || !windowOwner_ || released_) return false;
  event->ignore();
  if (!running_) shutDown();
  return true;
}

QCoro::Task<> AppShutdown::shutDown() {
  running_ = true;
  appLogger().i(QStringLiteral("Main window closed, shutting down"));
  co_await runSteps();
  // Requests still in flight end now, and what waited on them runs its course in the next
  // turns (a waiting coroutine is never left suspended at exit).
  PlexHttpClient::closeEveryClient();
  for (int turn = 0; turn < 3; ++turn) {
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await pause;
  }
  // The real close now, so the window keeps its own close handling (its placement).
  released_ = true;
  if (window_) window_->close();
  QCoreApplication::exit(0);
  running_ = released_ = false;
}
