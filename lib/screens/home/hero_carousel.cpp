/*
 * Drives the carousel's paging with three timers on one clock. The period timer ticks and asks the
 * view for the next page through animateToPage; the view answers with pageChanged, which moves the
 * current index and starts the period and the progress mark afresh, unless paused or without
 * animations. The third timer restarts the mark once the page animation is over. Pausing and
 * hiding the tab drop the period and progress timers.
 */
#include "screens/home/hero_carousel.h"

#include <QPointer>
#include <algorithm>

HeroCarouselState::HeroCarouselState(QObject* parent) : QObject(parent) {}

HeroCarouselState::~HeroCarouselState() = default;

void HeroCarouselState::setClock(Clock* clock) {
  if (clock == clock_) return;
  clock_ = clock;
  // A clock set after the view started turning the pages governs them from now on; the old
  // clock's timers would otherwise go on turning them.
  restartDelay_.reset();
  if (autoScrollTimer_) {
    autoScrollTimer_.reset();
    startAutoScroll();
  } else if (indicatorTimer_) {
    startIndicatorProgress();
  }
}

void HeroCarouselState::setCount(int count, bool resetToFirst) {
  const int before = count_;
  count_ = std::max(0, count);
  // A shrinking list must not leave the index past its end: with page 4 shown and the count down
  // to 3, the index goes back to 0.
  if (resetToFirst || currentIndex_ >= count_) currentIndex_ = 0;
  emit changed();
  if (count_ != before) emit countChanged();
}

void HeroCarouselState::setAttached(bool attached) {
  if (attached_ == attached) return;
  attached_ = attached;
  emit changed();
}

int HeroCarouselState::dotStart() const {
  if (count_ <= kMaxDots) return 0;
  // Two dots stand before the current one while the window has room: of 9 pages, page 5 gives a
  // start of 3 and dots 3 to 7, while page 8 is held at a start of 4, so that the last dot is 8.
  return std::clamp(currentIndex_ - 2, 0, count_ - kMaxDots);
}

int HeroCarouselState::dotEnd() const {
  if (count_ <= kMaxDots) return count_ - 1;
  return dotStart() + kMaxDots - 1;
}

int HeroCarouselState::dotSize(int index) const {
  if (count_ <= kMaxDots) return 8;
  const int start = dotStart();
  const int end = dotEnd();
  // A smaller dot at an edge tells that more pages lie beyond it.
  if ((index == start && start > 0) || (index == end && end < count_ - 1)) return 5;
  return 8;
}

void HeroCarouselState::dependenciesChanged(bool animationsDisabled) {
  if (animationsDisabled_ != animationsDisabled) {
    animationsDisabled_ = animationsDisabled;
    emit changed();
  }
  // Once the carousel has run, a later change must not restart its period from here.
  if (!animationsDisabled_ && !everStarted_) startAutoScroll();
}

void HeroCarouselState::onTabShown() {
  if (!paused_ && !animationsDisabled_) startAutoScroll();
}

void HeroCarouselState::onTabHidden() {
  autoScrollTimer_.reset();
  stopIndicatorProgress();
  emit changed();
}

void HeroCarouselState::pauseAutoScroll() {
  paused_ = true;
  autoScrollTimer_.reset();
  stopIndicatorProgress();
  emit changed();
}

void HeroCarouselState::resumeAutoScroll() {
  paused_ = false;
  emit changed();
  if (!animationsDisabled_) startAutoScroll();
}

void HeroCarouselState::pageChanged(int index) {
  if (index < 0 || index >= count_) return;
  currentIndex_ = index;
  emit changed();
  resetAutoScrollTimer();
}

void HeroCarouselState::stop() {
  autoScrollTimer_.reset();
  indicatorTimer_.reset();
  restartDelay_.reset();
  emit changed();
}

void HeroCarouselState::startAutoScroll() {
  if (animationsDisabled_ || paused_) return;
  everStarted_ = true;
  startIndicatorProgress();
  QPointer<HeroCarouselState> self(this);
  autoScrollTimer_ = clock_->startPeriodic(kAutoAdvancePeriod, [self] {
    if (self) self->tick();
  });
  emit changed();
}

void HeroCarouselState::resetAutoScrollTimer() {
  autoScrollTimer_.reset();
  startAutoScroll();
}

void HeroCarouselState::tick() {
  if (count_ == 0) return;
  if (!attached_ || paused_ || animationsDisabled_) return;
  if (currentIndex_ >= count_) currentIndex_ = 0;
  // The index stays as it is until the view reports the page it landed on. The remainder wraps the
  // last page to the first: (4 + 1) % 5 is 0.
  emit animateToPage((currentIndex_ + 1) % count_, int(kAutoAdvanceAnimation.count()));
  QPointer<HeroCarouselState> self(this);
  restartDelay_ = clock_->startPeriodic(kProgressRestartDelay, [self] {
    if (!self) return;
    // One shot: dropping the handle ends the timer.
    self->restartDelay_.reset();
    if (!self->paused_ && !self->animationsDisabled_) self->startIndicatorProgress();
  });
}

void HeroCarouselState::startIndicatorProgress() {
  indicatorTimer_.reset();
  progressSteps_ = 0;
  setProgress(0.0);
  QPointer<HeroCarouselState> self(this);
  indicatorTimer_ = clock_->startPeriodic(kProgressTick, [self] {
    if (!self) return;
    ++self->progressSteps_;
    self->setProgress(std::clamp(qreal(self->progressSteps_) / kProgressSteps, 0.0, 1.0));
    if (self->progressSteps_ >= kProgressSteps) self->indicatorTimer_.reset();
  });
}

// The progress keeps its last value, so a paused mark stands where it stopped until the next start
// sets it to 0.
void HeroCarouselState::stopIndicatorProgress() { indicatorTimer_.reset(); }

void HeroCarouselState::setProgress(qreal progress) {
  // qFuzzyCompare is unreliable when one side is 0, so both sides are raised by 1.
  if (qFuzzyCompare(indicatorProgress_ + 1.0, progress + 1.0)) return;
  indicatorProgress_ = progress;
  emit indicatorProgressChanged();
}
