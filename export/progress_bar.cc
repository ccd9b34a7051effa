/*
 * Builds a progress callback that redraws a 30-cell bar on one line. The last drawn percentage is
 * kept in shared state, so copies of the callback agree on it.
 */
#include "export/progress_bar.h"

#include <memory>

namespace hintarium::exporting {

Progress ProgressBar(std::ostream& terminal) {
  constexpr int kWidth = 30;
  auto shown = std::make_shared<int>(-1);
  // The terminal is held by reference, so it must outlive the returned callback.
  return [&terminal, shown](const std::string& table, int done, int total) {
    // int64 keeps done*100 from overflowing, and a total of 0 counts as 100%. For example, 5200 of
    // 10000 gives 52%, which fills 52*30/100 = 15 cells.
    const int percent = total > 0 ? static_cast<int>(int64_t{done} * 100 / total) : 100;
    // The final call is always drawn, even when its percentage is already shown.
    if (percent == *shown && done != total) return;
    *shown = percent;
    const int filled = percent * kWidth / 100;
    terminal << '\r' << table << " [" << std::string(static_cast<size_t>(filled), '#')
             << std::string(static_cast<size_t>(kWidth - filled), '.') << "] " << percent << "%  "
             << done << '/' << total << std::flush;
    // Resetting the shown value to -1 lets the next table start drawing again from 0%.
    if (done >= total) {
      terminal << '\n' << std::flush;
      *shown = -1;
    }
  };
}

}  // namespace hintarium::exporting
