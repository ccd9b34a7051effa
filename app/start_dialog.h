#pragma once

#include <QDialog>
#include <array>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;

namespace hintarium {

class FlatButton;
class TForm1;
struct WindowServices;

// The start dialog and main window: the issue logo, the record counts of the three issue
// lists, whether a database is installed, and Enter, About, Direct Update and the download
// of the newest database. Closing it ends the program.
class TForm4 : public QDialog {
  Q_OBJECT

 public:
  TForm4(const WindowServices& services, TForm1& viewer, QWidget* parent = nullptr);

  QGroupBox* GroupBox1() const { return frame_; }
  FlatButton* SpeedButton1() const { return enter_; }
  FlatButton* AboutButton() const { return about_; }
  FlatButton* SpeedButton2() const { return direct_update_; }
  FlatButton* NewVersionButton() const { return new_version_; }
  QProgressBar* ProgressBar1() const { return progress_; }
  QLabel* Label5() const { return label5_; }
  QLabel* Label6() const { return label6_; }
  QLabel* Label7() const { return label7_; }
  QPlainTextEdit* Memo1() const { return memo1_; }

  // Probes the installed bases: Direct Update shows exactly when one is installed.
  void FormCreate();
  // Opens the walkthrough and console lists if needed and shows the three counts.
  void FormShow();
  // What FormShow shows: the record counts of "News.mti", "walks.mti" and "kons.mti", after
  // opening the walkthrough and console lists if needed. Throws the table's error.
  std::array<int, 3> IssueCounts();
  // Enter: hides this dialog, runs the viewer modally, then closes.
  void SpeedButton1Click();
  void AboutClick();
  // Direct Update: carries the issue into every installed base, then ends the program.
  void SpeedButton2Click();
  void NewVersionClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  const WindowServices& services_;
  TForm1& viewer_;
  QGroupBox* frame_ = nullptr;
  FlatButton* enter_ = nullptr;
  FlatButton* about_ = nullptr;
  FlatButton* direct_update_ = nullptr;
  FlatButton* new_version_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* label5_ = nullptr;
  QLabel* label6_ = nullptr;
  QLabel* label7_ = nullptr;
  QPlainTextEdit* memo1_ = nullptr;
  bool shown_ = false;
};

}  // namespace hintarium
