#pragma once
// The home carousel's timing and dots, apart from its view: the 8 s auto-advance with its
// progress mark (40 steps of 200 ms), the user's pause, the tab being hidden, the platform's
// wish for no animation, and the window of at most five dots. Timers run on an injectable
// clock; the view animates the pages when asked (animateToPage) and reports every page it
// lands on (pageChanged).
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>

#include "utils/clock.h"

class HeroCarouselState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Held by the home screen")
  // Its own signal: the view rebuilds its pages only when their number changes.
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
  Q_PROPERTY(qreal indicatorProgress READ indicatorProgress NOTIFY indicatorProgressChanged)
  Q_PROPERTY(bool isAutoScrollPaused READ isAutoScrollPaused NOTIFY changed)
  Q_PROPERTY(bool animationsDisabled READ animationsDisabled NOTIFY changed)
  Q_PROPERTY(bool autoScrollRunning READ autoScrollRunning NOTIFY changed)
  // The carousel is on screen (its pages have a view).
  Q_PROPERTY(bool attached READ attached WRITE setAttached NOTIFY changed)
  Q_PROPERTY(int dotStart READ dotStart NOTIFY changed)
  Q_PROPERTY(int dotEnd READ dotEnd NOTIFY changed)

 public:
  static constexpr std::chrono::milliseconds kAutoAdvancePeriod{8000};
  static constexpr std::chrono::milliseconds kAutoAdvanceAnimation{500};
  static constexpr std::chrono::milliseconds kProgressRestartDelay{500};
  static constexpr std::chrono::milliseconds kProgressTick{200};
  static constexpr int kProgressSteps = 40;
  static constexpr int kArrowAnimationMs = 300;
  static constexpr int kMaxDots = 5;

  explicit HeroCarouselState(QObject* parent = nullptr);
  ~HeroCarouselState() override;

  // Timers already running move to the new clock.
  void setClock(Clock* clock);

  int count() const { return count_; }
  // The number of pages; the current page goes back to 0 when `resetToFirst`.
  void setCount(int count, bool resetToFirst);
  int currentIndex() const { return currentIndex_; }
  qreal indicatorProgress() const { return indicatorProgress_; }
  bool isAutoScrollPaused() const { return paused_; }
  bool animationsDisabled() const { return animationsDisabled_; }
  bool autoScrollRunning() const { return bool(autoScrollTimer_); }
  bool attached() const { return attached_; }
  void setAttached(bool attached);
  int dotStart() const;
  int dotEnd() const;
  Q_INVOKABLE int dotSize(int index) const;

  // The view was attached or its dependencies changed: follow the platform's animation
  // preference, and start the auto-advance the first time animations are allowed.
  Q_INVOKABLE void dependenciesChanged(bool animationsDisabled);
  void onTabShown();
  void onTabHidden();
  Q_INVOKABLE void pauseAutoScroll();
  Q_INVOKABLE void resumeAutoScroll();
  Q_INVOKABLE void togglePause() { paused_ ? resumeAutoScroll() : pauseAutoScroll(); }
  // A page was reached by a swipe, an arrow key or the auto-advance.
  Q_INVOKABLE void pageChanged(int index);
  // Stops both timers (the screen goes).
  void stop();

 signals:
  void changed();
  void countChanged();
  void indicatorProgressChanged();
  // The view moves to the page in the given time (0: at once).
  void animateToPage(int index, int durationMs);

 private:
  void startAutoScroll();
  void resetAutoScrollTimer();
  void startIndicatorProgress();
  void stopIndicatorProgress();
  void tick();
  void setProgress(qreal progress);

  Clock* clock_ = &Clock::system();
  int count_ = 0;
  int currentIndex_ = 0;
  qreal indicatorProgress_ = 0.0;
  int progressSteps_ = 0;
  bool paused_ = false;
  bool animationsDisabled_ = false;
  bool attached_ = false;
  bool everStarted_ = false;
  std::unique_ptr<ClockTimer> autoScrollTimer_;
  std::unique_ptr<ClockTimer> indicatorTimer_;
  std::unique_ptr<ClockTimer> restartDelay_;
};
