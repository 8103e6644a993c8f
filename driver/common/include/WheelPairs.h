// The mouse drivers' wheel words: 8.8 fixed point values and the pairs of
// a value with its offset (ratio) that the wheel speed and acceleration
// settings are written as, with the limits a record must keep so that
// each half of a pair still fits its 8-bit integer part.
#pragma once

#include <windows.h>

#include <cmath>

// 8.8 fixed point of v: the integer part in bits 8 to 15, the fraction in 0 to 7.
inline ULONG WheelFixed88(float v) {
  float i = 0.0f;
  const float f = std::modf(v, &i);
  return (static_cast<ULONG>(i) & 0xFF) << 8 | (static_cast<ULONG>(256.0f * f) & 0xFF);
}
// v ÷ o in bits 16 to 31, v × o in bits 0 to 15, each 8.8.
inline ULONG WheelSplitPair(float v, float o) { return WheelFixed88(v / o) << 16 | WheelFixed88(v * o); }
inline void WheelFromSplitPair(ULONG word, float* v, float* o) {
  const float lo = static_cast<float>(word & 0xFFFF) / 256.0f, hi = static_cast<float>(word >> 16) / 256.0f;
  *v = std::sqrt(lo * hi);
  *o = *v != 0.0f ? lo / *v : 0.0f;
}
// n × o in bits 16 to 31, n ÷ o in bits 0 to 15, each truncated to 16 bits.
inline ULONG WheelIntegerPair(ULONG n, float o) {
  const float f = static_cast<float>(n);
  return (static_cast<ULONG>(f * o) & 0xFFFF) << 16 | (static_cast<ULONG>(f / o) & 0xFFFF);
}
inline ULONG WheelFromIntegerPair(ULONG word) {
  return static_cast<ULONG>(std::sqrt(static_cast<double>((word & 0xFFFF) * (word >> 16))));
}

// An acceleration to switch on: its range, its factor and offset, and both
// halves of the factor's split pair below 256.
inline bool WheelAccelerationValid(ULONG ulMin, ULONG ulMax, float acc, float off) {
  return ulMin < ulMax && acc >= 1.0f && acc <= 255.0f && off > 0.0f && off <= 2.0f && acc / off < 256.0f &&
         acc * off < 256.0f;
}
inline bool WheelSpeedValid(float v, float o) {
  return v > 0.0f && o > 0.0f && o <= 2.0f && v * o <= 255.0f && v / o <= 255.0f;
}
