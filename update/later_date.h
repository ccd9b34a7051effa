#pragma once

namespace hintarium {

// Whether the day number `date` is strictly later than `than`. Dates are compared at the
// millisecond, the finest step of the dates' text form, so that a date written back through
// its text counts as equal to the date it came from.
bool IsLater(double date, double than);

}  // namespace hintarium
