#pragma once

namespace hintarium {

// The progress bar an update run shows while a transfer pass works through an issue table.
class ProgressBar {
 public:
  virtual ~ProgressBar() = default;

  virtual void SetMinimum(int minimum) = 0;
  virtual void SetMaximum(int maximum) = 0;
  virtual void SetPosition(int position) = 0;
};

}  // namespace hintarium
