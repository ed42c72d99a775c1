#pragma once
// The one thread on which every keychain job of the process is made, run and deleted. The
// keychain ties its job queue and Secret Service connection to the thread of its first job, so
// there is one such thread for the life of the process; its key exchange and round trips take
// tens of milliseconds, which there overlap the window's first frames instead of delaying them.
// A caller on any thread with an event loop awaits the outcome, handed back through a future.
// At the application's end the thread waits a short while for the jobs in flight (a credential
// being written as the window closes), then ends; a job asked for after that gets `stopped`.
#include <QFuture>
#include <QString>
#include <chrono>
#include <memory>

class KeychainThread {
 public:
  enum class JobKind { read, write, remove };

  struct JobOutcome {
    bool timedOut = false;
    bool stopped = false;  // the thread had stopped: the job never ran
    int error = 0;         // QKeychain::Error
    QString errorString;
    QString text;          // what a read found
  };

  // How long stopping waits for the jobs in flight.
  static constexpr std::chrono::milliseconds kStopBound{5000};

  // The process's thread, stopped at the application's end.
  static KeychainThread& instance();

  // Starts the thread (once) and loads the Secret Service library on it, so the first job
  // finds it loaded.
  void warmUp();

  // Starts one job on the thread at once; no answer within `timeout` gives `timedOut` (the job
  // itself is deleted whenever it finishes). The future always gets its outcome.
  QFuture<JobOutcome> start(JobKind kind, const QString& service, const QString& key, const QString& text,
                            std::chrono::milliseconds timeout);

  // Waits at most `bound` for the jobs in flight to be answered, then ends the thread for good.
  void stop(std::chrono::milliseconds bound = kStopBound);
  bool isStopped() const;

  struct State;

 private:
  KeychainThread();
  std::shared_ptr<State> state_;
};
