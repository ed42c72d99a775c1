#pragma once
// The orderly end of the process when the main window closes: the steps that must finish first
// (the player's "stopped" report, watch progress still to send, settings and database writes)
// run in the order they were added, all within one short bound; then the event loop ends with
// code 0. A step that fails or outlasts the bound is logged and left behind.
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>

class QWindow;

class AppShutdown : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kBound{3000};

  static AppShutdown& instance();

  // When a step runs: storage steps (pending settings and database writes) come after every
  // other step, as those may still start writes of their own (the player's offline queue).
  enum class Stage { work, storage };

  // A step owned by `owner`; dropped when the owner is destroyed or removes its steps.
  void addStep(QObject* owner, const QString& name, std::function<QCoro::Task<>()> step, Stage stage = Stage::work);
  void removeSteps(QObject* owner);

  // Runs every step within `bound` (the remaining time shared among them, in order).
  QCoro::Task<> runSteps(std::chrono::milliseconds bound = kBound);

  // Takes over the close of `window`: the close is held back, the steps run, and the event loop
  // ends with code 0. Ends when the window or the guard `owner` is destroyed.
  void guardWindowClose(QWindow* window, QObject* owner);
  bool isShuttingDown() const { return running_; }

 signals:
  void stepEnded(int id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> shutDown();

  struct Step {
    QPointer<QObject> owner;
    QString name;
    std::function<QCoro::Task<>()> run;
    Stage stage = Stage::work;
  };
  QList<Step> steps_;
  QPointer<QWindow> window_;
  QPointer<QObject> windowOwner_;
  bool running_ = false;
  bool released_ = false;
  int stepCount_ = 0;
};
