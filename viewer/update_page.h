#pragma once

#include <QWidget>
#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace hintarium {

class FlatButton;
class Settings;
class Shell;

// The update page: what must be installed, the downloads, the Update button, the work-process
// line with its progress bar, and the list of installed databases.
class UpdatePage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRows = 7;

  UpdatePage(const Settings& settings, Shell& shell, QWidget* parent = nullptr);

  // The widgets Tab visits on this page, in order.
  QList<QWidget*> FocusOrder() const;

  // One row per base version, in the order of BaseVersion (2001 first, 2006 last).
  QLabel* NameLabel(int row) const { return names_.at(row); }
  QLabel* StateLabel(int row) const { return states_.at(row); }
  QLabel* CheckMark(int row) const { return checks_.at(row); }
  QLabel* Successful() const { return successful_; }
  // The frame "[ Database installed ] " around the rows.
  QGroupBox* InstalledList() const { return installed_; }
  QLineEdit* Edit3() const { return edit3_; }
  QProgressBar* ProgressBar1() const { return progress_; }
  FlatButton* UpdateButton() const { return update_; }
  FlatButton* Server1Button() const { return server1_; }
  FlatButton* Server2Button() const { return server2_; }

  // Runs when the Update button is pressed.
  void SetUpdateRun(std::function<void()> run) { update_run_ = std::move(run); }

 private:
  std::array<QLabel*, kRows> names_{};
  std::array<QLabel*, kRows> states_{};
  std::array<QLabel*, kRows> checks_{};
  QLabel* successful_ = nullptr;
  QGroupBox* installed_ = nullptr;
  QLineEdit* edit3_ = nullptr;
  QProgressBar* progress_ = nullptr;
  FlatButton* update_ = nullptr;
  FlatButton* server1_ = nullptr;
  FlatButton* server2_ = nullptr;
  std::function<void()> update_run_;
};

}  // namespace hintarium
