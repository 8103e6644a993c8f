// The tilt handler's step arithmetic, apart from its windows and timers:
// how acceleration shortens the interval between steps and decays, how
// often the bar's thumb moves for a step below one unit, and the interval
// an analog tilt amount asks for.
#pragma once

#include <cmath>
#include <cstdlib>

namespace orn::tilt {

// One accelerating step outside the thumb and document modes: every third
// call the interval shortens by the level's amount; levels 1-4 then decay,
// their decay counter kept across the drops, so each level lasts longer
// than the one above it. The interval never falls below 1.
inline void AccelerateInterval(int& level, int& interval, int& counter, int& decay) {
  if (++counter < 3) return;
  counter = 0;
  static const int kShorter[] = {0, 3, 10, 20, 30, 50};
  interval -= kShorter[level];
  if (level >= 1 && level <= 4 && ++decay >= 20 / level) {
    counter = 0;
    --level;
  }
  if (interval < 1) interval = 1;
}

// The thumb's move for one tick of thumb step `step` over a bar of `range`
// (maximum - minimum) units, 0 for none. A step worth less than a unit
// moves by one unit every n-th call, n growing as the step shrinks; the
// sub-counter counts the calls since the last such move.
inline int ThumbMove(int step, int range, int& subCounter) {
  if (step == 0) return 0;
  if (std::abs(step) == 1) {
    if (subCounter > 8) {
      subCounter = 1;
      return step;
    }
    ++subCounter;
    return 0;
  }
  const double x = static_cast<double>(range) * step / 19980.0;
  if (std::abs(static_cast<int>(x)) >= 1) return static_cast<int>(x);
  const double a = std::fabs(x);
  const int n = a < 0.004 ? 9 : a < 0.008 ? 8 : a < 0.016 ? 7 : a < 0.03 ? 6 : a < 0.045 ? 5 : a < 0.08 ? 4
              : a < 0.12 ? 3 : a < 0.35 ? 2 : 1;
  if (subCounter < n) {
    ++subCounter;
    return 0;
  }
  subCounter = 1;
  return x < 0 ? -1 : 1;
}

// The slowing factor of the set interval: 1 at 15 ms, 0.25 at 200 ms.
inline double AnalogFactor(int baseInterval) { return 1.0 - (baseInterval - 15) / 246.67; }

// The interval between steps for an analog amount of magnitude 1-127: the
// full tilt is the fastest, rundll32.exe's page steps slower.
inline int AnalogInterval(int magnitude, bool rundll, int baseInterval) {
  const int d = magnitude;
  const int interval =
      d == 127 ? (rundll ? 30 : 15) : (rundll ? (126 - d) * 170 / 125 + 30 : (126 - d) * 185 / 125 + 15);
  return static_cast<int>(interval / AnalogFactor(baseInterval));
}

}  // namespace orn::tilt
