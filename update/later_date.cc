/*
 * Compares two day numbers after scaling each to milliseconds and rounding it to the nearest whole
 * millisecond.
 */
#include "update/later_date.h"

#include <cmath>

namespace hintarium {

bool IsLater(double date, double than) {
  constexpr double kMillisecondsPerDay = 86400000.0;
  return std::llround(date * kMillisecondsPerDay) > std::llround(than * kMillisecondsPerDay);
}

}  // namespace hintarium
