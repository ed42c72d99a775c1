#include "services/keychain_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QLibrary>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <qt6keychain/keychain.h>
#include <atomic>
#include <condition_variable>
#include <mutex>

struct KeychainThread::State {
  std::mutex mutex;
  std::condition_variable answered;
  int inFlight = 0;
  bool stopped = false;
  QThread* thread = nullptr;
  QObject* context = nullptr;  // lives on the thread; the jobs are its children

  // Starts the thread unless it runs or has stopped; under `mutex`.
  void startLocked() {
    if (thread || stopped) return;
    thread = new QThread();
    thread->setObjectName(QStringLiteral("keychain"));
    context = new QObject();
    context->moveToThread(thread);
    // Emitted on the thread as it ends: the jobs still there go with it, on their own thread.
    QObject* ending = context;
    QObject::connect(thread, &QThread::finished, thread, [ending] { delete ending; }, Qt::DirectConnection);
    thread->start();
  }
};

namespace {

using JobOutcome = KeychainThread::JobOutcome;

// One caller's answer: given once, by the job, its time-out or, when the job never ran or went
// with the thread, by this going away.
struct Delivery {
  explicit Delivery(std::shared_ptr<KeychainThread::State> counted) : state(std::move(counted)) { promise.start(); }
  ~Delivery() {
    JobOutcome outcome;
    outcome.stopped = true;
    deliver(std::move(outcome));
  }
  void deliver(JobOutcome outcome) {
    if (done.exchange(true)) return;
    promise.addResult(std::move(outcome));
    promise.finish();
    if (!state) return;
    {
      std::lock_guard lock(state->mutex);
      --state->inFlight;
    }
    state->answered.notify_all();
  }

  QPromise<JobOutcome> promise;
  std::atomic_bool done{false};
  std::shared_ptr<KeychainThread::State> state;  // set when counted in flight
};

QKeychain::Job* makeJob(KeychainThread::JobKind kind, const QString& service, const QString& key, const QString& text,
                        QObject* parent) {
  QKeychain::Job* job = nullptr;
  switch (kind) {
    case KeychainThread::JobKind::read:
      job = new QKeychain::ReadPasswordJob(service, parent);
      break;
    case KeychainThread::JobKind::write: {
      auto* write = new QKeychain::WritePasswordJob(service, parent);
      write->setTextData(text);
      job = write;
      break;
    }
    case KeychainThread::JobKind::remove:
      job = new QKeychain::DeletePasswordJob(service, parent);
      break;
  }
  job->setKey(key);
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  return job;
}

JobOutcome outcomeOf(QKeychain::Job* job) {
  JobOutcome outcome;
  outcome.error = int(job->error());
  outcome.errorString = job->errorString();
  if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job)) outcome.text = read->textData();
  return outcome;
}

}  // namespace

KeychainThread& KeychainThread::instance() {
  static auto* thread = [] {
    auto* made = new KeychainThread();
    qAddPostRoutine([] { instance().stop(); });
    return made;
  }();
  return *thread;
}

KeychainThread::KeychainThread() : state_(std::make_shared<State>()) {}

void KeychainThread::warmUp() {
  std::lock_guard lock(state_->mutex);
  if (state_->thread || state_->stopped) return;
  state_->startLocked();
  // The keychain loads it with its first job; the library stays loaded, as the keychain keeps it.
  QMetaObject::invokeMethod(
      state_->context, [] { QLibrary(QStringLiteral("secret-1"), 0).load(); }, Qt::QueuedConnection);
}

QFuture<KeychainThread::JobOutcome> KeychainThread::start(JobKind kind, const QString& service, const QString& key,
                                                          const QString& text, std::chrono::milliseconds timeout) {
  QFuture<JobOutcome> answer;
  // Released after the lock: the last copy of a delivery answers, which takes the lock.
  std::shared_ptr<Delivery> delivery;
  {
    std::unique_lock lock(state_->mutex);
    if (state_->stopped) {
      JobOutcome outcome;
      outcome.stopped = true;
      return QtFuture::makeReadyFuture(outcome);
    }
    state_->startLocked();
    ++state_->inFlight;
    delivery = std::make_shared<Delivery>(state_);
    answer = delivery->promise.future();
    QObject* context = state_->context;
    QMetaObject::invokeMethod(
        context,
        [delivery, kind, service, key, text, timeout, context] {
          QKeychain::Job* job = makeJob(kind, service, key, text, context);
          auto* timer = new QTimer(job);
          timer->setSingleShot(true);
          QObject::connect(timer, &QTimer::timeout, job, [delivery] {
            JobOutcome outcome;
            outcome.timedOut = true;
            delivery->deliver(std::move(outcome));
          });
          QObject::connect(job, &QKeychain::Job::finished, job, [delivery, job] {
            delivery->deliver(outcomeOf(job));
            job->deleteLater();
          });
          timer->start(timeout);
          job->start();
        },
        Qt::QueuedConnection);
  }
  return answer;
}

void KeychainThread::stop(std::chrono::milliseconds bound) {
  QThread* thread = nullptr;
  {
    std::unique_lock lock(state_->mutex);
    if (state_->stopped) return;
    state_->stopped = true;
    state_->answered.wait_for(lock, bound, [this] { return state_->inFlight == 0; });
    thread = std::exchange(state_->thread, nullptr);
    state_->context = nullptr;
  }
  if (!thread) return;
  thread->quit();
  // A thread caught in a call that does not return is left behind rather than waited for.
  if (thread->wait(QDeadlineTimer(1000)))
    delete thread;
}

bool KeychainThread::isStopped() const {
  std::lock_guard lock(state_->mutex);
  return state_->stopped;
}
