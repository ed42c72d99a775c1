#pragma once
// How every side-by-side benchmark reports: runs taken in alternating pairs (Orbel's side, then
// the reference), a ratio per pair, and the median and minimum of those ratios with the machine's
// load beside them. A figure is only worth something when the pairs agree: when some pairs fall
// on each side of the target, the benchmark says it cannot resolve its target now (exit code 3)
// instead of passing or failing on noise.
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// The middle value (the mean of the two middle ones for an even count).
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The 1-minute load average and the number of cores, as "load 1.52 on 8 cores".
inline double loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return file.readAll().split(' ').value(0).toDouble();
}

inline void printLoad(const char* when) {
  std::printf("machine load %s: %.2f on %d cores\n", when, loadAverage(), QThread::idealThreadCount());
  std::fflush(stdout);
}

class PairRatios {
 public:
  // `what` names the figure ("p99 frame time"); the target is "ratio at most `target`". A figure
  // printed beside a target's, with none of its own, takes a target of 0.
  PairRatios(const char* what, double target) : what_(what), target_(target) {}

  void add(double orbel, double reference) {
    if (reference > 0) ratios_.push_back(orbel / reference);
  }
  bool empty() const { return ratios_.empty(); }

  double median() const { return ratios_.empty() ? -1 : bench::median(ratios_); }
  double minimum() const { return ratios_.empty() ? -1 : bench::minimum(ratios_); }
  double maximum() const { return ratios_.empty() ? -1 : *std::max_element(ratios_.begin(), ratios_.end()); }

  // Prints the pairs and the verdict; 0 met, 1 missed, 3 not resolvable now.
  int report() const {
    std::printf("%s per pair:", what_);
    for (double r : ratios_) std::printf(" %.3f", r);
    if (target_ <= 0) {
      std::printf("\n%s ratio: median %.3f, minimum %.3f (no target), load %.2f on %d cores\n", what_, median(),
                  minimum(), loadAverage(), QThread::idealThreadCount());
      std::fflush(stdout);
      return 0;
    }
    std::printf("\n%s ratio: median %.3f, minimum %.3f (target at most %.2f), load %.2f on %d cores\n", what_,
                median(), minimum(), target_, loadAverage(), QThread::idealThreadCount());
    if (ratios_.size() < 3) {
      std::printf("%s: %zu pairs are too few to resolve the target (take at least 3)\n", what_, ratios_.size());
      std::fflush(stdout);
      return 3;
    }
    if (minimum() <= target_ && maximum() > target_) {
      std::printf("%s: the pairs spread from %.3f to %.3f, on both sides of the target: "
                  "this run cannot resolve the target (run again on a quiet machine)\n",
                  what_, minimum(), maximum());
      std::fflush(stdout);
      return 3;
    }
    std::printf("%s: %s\n", what_, median() <= target_ ? "target met" : "target missed");
    std::fflush(stdout);
    return median() <= target_ ? 0 : 1;
  }

 private:
  const char* what_;
  double target_;
  std::vector<double> ratios_;
};

// The worst verdict of several (missed over unresolvable over met).
inline int worst(std::initializer_list<int> codes) {
  int out = 0;
  for (int c : codes) {
    if (c == 1) return 1;
    if (c == 3) out = 3;
  }
  return out;
}

}  // namespace bench
