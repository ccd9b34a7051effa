/*
 * Builds the update page: boxes of text explaining the update, two buttons that open the download
 * page and its mirror, an Update button that calls update_run_ when one is set, a read-only work
 * line with a progress bar, and a list of installed database versions. The list has kRows rows,
 * each with a display name from DisplayNameOf, a state label that starts as Yes, and a hidden
 * check picture; their pointers are kept in names_, states_ and checks_. A hidden success label
 * sits below the rows. FocusOrder gives the three buttons as Tab stops.
 */
#include "viewer/update_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "platform/settings.h"
#include "platform/shell.h"
#include "update/base_version.h"
#include "viewer/flat_button.h"
#include "viewer/window_pictures.h"

namespace hintarium {
namespace {

// One object name for each row, in row order, so row 3's state label is named Label34.
constexpr const char* kStateLabelNames[UpdatePage::kRows] = {
    "Label26", "Label27", "Label31", "Label34", "Label36", "Label40", "Label43"};

// Makes a word-wrapped, top-left label at a fixed rectangle inside its parent, which owns it.
QLabel* Text(const QString& text, QWidget* parent, QRect place) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(place);
  return label;
}

}  // namespace

UpdatePage::UpdatePage(const Settings& settings, Shell& shell, QWidget* parent) : QWidget(parent) {
  auto* about = new QGroupBox(QStringLiteral("[ Hintarium Database Update ]"), this);
  about->setGeometry(6, 4, 390, 118);
  Text(QStringLiteral(
           "This issue carries its cheats, walkthroughs and console codes into your "
           "Hintarium-Database. One of these products must be installed: Hintarium-Database "
           "2001, 2002 v1.0, 2002 v2.0, 2003, 2004, 2005 or 2006. The list on the right shows "
           "which ones were found on your system."),
       about, QRect(14, 22, 362, 90));

  auto* download = new QGroupBox(QStringLiteral("[ Download ]"), this);
  download->setGeometry(6, 128, 390, 62);
  server1_ = new FlatButton(QStringLiteral("-[ Server 1 ]-"),
                            QStringLiteral("Download from Server 1"), download);
  server1_->setGeometry(40, 24, 140, 26);
  server2_ = new FlatButton(QStringLiteral("-[ Server 2 ]-"),
                            QStringLiteral("Download from Server 2"), download);
  server2_->setGeometry(210, 24, 140, 26);
  connect(server1_, &QToolButton::clicked, this,
          [&settings, &shell] { shell.Open(settings.DownloadPageUrl()); });
  // Server 1 opens DownloadPageUrl and Server 2 opens MirrorDownloadPageUrl, each read at click
  // time.
  connect(server2_, &QToolButton::clicked, this,
          [&settings, &shell] { shell.Open(settings.MirrorDownloadPageUrl()); });

  auto* update = new QGroupBox(QStringLiteral("[ Update ]"), this);
  update->setGeometry(6, 196, 390, 130);
  Text(QStringLiteral(
           "Close your Hintarium-Database program, then press Update. New entries are added, "
           "entries with a newer text are replaced, and the issue is recorded in every database "
           "that is installed."),
       update, QRect(14, 22, 362, 62));
  update_ =
      new FlatButton(QStringLiteral("-[ Update ]-"), QStringLiteral("Update your Base"), update);
  update_->setGeometry(125, 92, 140, 26);
  connect(update_, &QToolButton::clicked, this, [this] {
    // While update_run_ is unset, a click does nothing.
    if (update_run_) update_run_();
  });

  auto* work = new QGroupBox(QStringLiteral("[ Work Process ]"), this);
  work->setGeometry(6, 332, 390, 118);
  edit3_ = new QLineEdit(work);
  edit3_->setObjectName(QStringLiteral("Edit3"));
  edit3_->setReadOnly(true);
  // Read-only and disabled, so it shows text but takes neither focus nor input.
  edit3_->setEnabled(false);
  edit3_->setGeometry(14, 30, 362, 22);
  progress_ = new QProgressBar(work);
  progress_->setObjectName(QStringLiteral("ProgressBar1"));
  // Range 0 to 100 with the text hidden, so a value shows only as the bar's fill.
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setGeometry(14, 66, 362, 18);

  installed_ = new QGroupBox(QStringLiteral("[ Database installed ] "), this);
  QGroupBox* installed = installed_;
  installed->setObjectName(QStringLiteral("InstalledList"));
  installed->setGeometry(402, 4, 389, 446);
  for (int row = 0; row < kRows; ++row) {
    // Rows are 44 pixels apart starting at y=34: row 0 at 34, row 1 at 78, row 6 at 298.
    int y = 34 + row * 44;
    // The row index is cast to BaseVersion, so the row order follows that enum's values from 0 up.
    std::string_view name = DisplayNameOf(static_cast<BaseVersion>(row));
    // fromLatin1 gets an explicit length, because a string_view need not end in a null character.
    names_[row] = new QLabel(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                             installed);
    names_[row]->setGeometry(20, y, 230, 20);
    states_[row] = new QLabel(QStringLiteral("Yes"), installed);
    states_[row]->setObjectName(QString::fromLatin1(kStateLabelNames[row]));
    states_[row]->setGeometry(270, y, 50, 20);
    checks_[row] = new PictureLabel(WindowPicture::kCheck, installed);
    // Placed 2 pixels below its row's 20-pixel labels, which centres the 16x16 picture beside
    // them.
    checks_[row]->setGeometry(336, y + 2, 16, 16);
    checks_[row]->hide();
  }
  successful_ = new QLabel(QStringLiteral(" Succsessful "), installed);
  // Takes the slot one row spacing below the last version row.
  successful_->setGeometry(20, 34 + kRows * 44, 200, 20);
  successful_->setStyleSheet(QStringLiteral("color: #006000; font-weight: bold;"));
  successful_->hide();
}

QList<QWidget*> UpdatePage::FocusOrder() const { return {server1_, server2_, update_}; }

}  // namespace hintarium
