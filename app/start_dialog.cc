/*
 * Builds the fixed-size start dialog by hand at pixel positions and wires its four buttons. The
 * TForm1 viewer it is given supplies the issue tables and the update page, and Enter runs it
 * modally. The constructor ends with FormCreate, which probes the installed bases to choose
 * between the Direct Update button and the not-installed note. The record counts wait for the
 * first show, which calls FormShow once. Direct Update passes progress and messages to
 * WindowUpdateRunUi and runs the update on the viewer's tables.
 */
#include "app/start_dialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "data/text_codec.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "update/installed_base.h"
#include "viewer/about_box.h"
#include "viewer/application_title.h"
#include "viewer/flat_button.h"
#include "viewer/guarded.h"
#include "viewer/issue_tables.h"
#include "viewer/user_dialogs.h"
#include "viewer/viewer_window.h"
#include "viewer/window_look.h"
#include "viewer/window_pictures.h"
#include "viewer/window_update_run.h"
#include "viewer/window_update_run_ui.h"

namespace hintarium {
namespace {

QLabel* CountLabel(const QString& name, QWidget* parent, QRect place) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setGeometry(place);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setStyleSheet(QStringLiteral("font-weight: bold; color: #0b2060;"));
  return label;
}

void CaptionLabel(const QString& name, const QString& text, QWidget* parent, QRect place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(place);
}

}  // namespace

TForm4::TForm4(const WindowServices& services, TForm1& viewer, QWidget* parent)
    : QDialog(parent), services_(services), viewer_(viewer) {
  setWindowTitle(QString::fromLatin1(kWindowCaption));
  MakeFixedDialog(*this, 394, 278);

  // The home page setting is held in Windows-1252 and converted for the group box caption.
  QString home = QString::fromStdString(Cp1252ToUtf8(services_.settings.HomePageUrl()));
  frame_ = new QGroupBox(QStringLiteral("[ %1 ]").arg(home), this);
  frame_->setObjectName(QStringLiteral("GroupBox1"));
  frame_->setGeometry(4, 2, 386, 272);
  auto* logo = new PictureLabel(WindowPicture::kLogo, frame_);
  logo->setObjectName(QStringLiteral("Image1"));
  logo->setGeometry(12, 18, 361, 112);

  CaptionLabel(QStringLiteral("Label4"), QStringLiteral("PC-Cheats"), frame_,
               QRect(20, 140, 100, 18));
  CaptionLabel(QStringLiteral("Label8"), QStringLiteral("Walkthroughs"), frame_,
               QRect(20, 160, 100, 18));
  CaptionLabel(QStringLiteral("Label9"), QStringLiteral("Console Cheats"), frame_,
               QRect(20, 180, 100, 18));
  label5_ = CountLabel(QStringLiteral("Label5"), frame_, QRect(120, 140, 60, 18));
  label6_ = CountLabel(QStringLiteral("Label6"), frame_, QRect(120, 160, 60, 18));
  label7_ = CountLabel(QStringLiteral("Label7"), frame_, QRect(120, 180, 60, 18));

  // Object names match those that findChild and the tests look up, so renaming one breaks those
  // lookups.
  enter_ = new FlatButton(QStringLiteral("-[ Enter Hintarium ]-"), QString(), frame_);
  enter_->setObjectName(QStringLiteral("speedButton1"));
  enter_->setGeometry(200, 136, 172, 22);
  about_ = new FlatButton(QStringLiteral("       -[ About ]-         "), QString(), frame_);
  about_->setObjectName(QStringLiteral("AboutButton"));
  about_->setGeometry(200, 160, 172, 22);
  direct_update_ = new FlatButton(QStringLiteral("-[ Direct Update ]-   "), QString(), frame_);
  direct_update_->setObjectName(QStringLiteral("speedbutton2"));
  direct_update_->setGeometry(200, 184, 172, 22);
  memo1_ = new QPlainTextEdit(frame_);
  memo1_->setObjectName(QStringLiteral("Memo1"));
  memo1_->setReadOnly(true);
  memo1_->setFrameShape(QFrame::NoFrame);
  memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo1_->viewport()->setAutoFillBackground(false);
  memo1_->setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: transparent; color: #800000; }"));
  memo1_->setPlainText(
      QStringLiteral("\n           Hintarium-DataBase  \n  was not installed on your System."));
  // The note lies over Direct Update's place; FormCreate leaves only one of the two visible.
  memo1_->setGeometry(192, 180, 190, 48);
  memo1_->setFocusPolicy(Qt::NoFocus);

  progress_ = new QProgressBar(frame_);
  progress_->setObjectName(QStringLiteral("ProgressBar1"));
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setGeometry(20, 216, 346, 12);
  // Hidden until an update run uses it.
  progress_->hide();

  new_version_ = new FlatButton(
      QStringLiteral("       -[ New version of Hintarium-DataBase 2006 ]-             "), QString(),
      frame_);
  new_version_->setObjectName(QStringLiteral("NewVersionButton"));
  new_version_->setGeometry(8, 238, 370, 24);

  // Tab runs Enter, About, Direct Update, New version and back to Enter; a hidden Direct Update is
  // skipped.
  ChainFocus({enter_, about_, direct_update_, new_version_});
  enter_->setFocus();

  connect(enter_, &QToolButton::clicked, this, &TForm4::SpeedButton1Click);
  connect(about_, &QToolButton::clicked, this, &TForm4::AboutClick);
  connect(direct_update_, &QToolButton::clicked, this, &TForm4::SpeedButton2Click);
  connect(new_version_, &QToolButton::clicked, this, &TForm4::NewVersionClick);
  FormCreate();
}

void TForm4::FormCreate() {
  bool any_installed = false;
  // Any base that is not installed hides the button, but one installed base shows it again after
  // the loop, so the result does not depend on probe order.
  for (BaseVersion version : ProbeOrderOf(ProbeCaller::kStartDialog)) {
    if (ProbeInstalledBase(services_.registry, version).installed) {
      any_installed = true;
    } else {
      direct_update_->hide();
    }
  }
  if (any_installed) {
    memo1_->hide();
    direct_update_->show();
  }
}

void TForm4::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Counts are read on the first show only; showing the dialog again after a hide leaves the
  // labels as they are.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TForm4::keyPressEvent(QKeyEvent* event) {
  // Only the close box ends the program from here, not the Escape key.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

std::array<int, 3> TForm4::IssueCounts() {
  // News.mti is read from Table1 as it stands; only the walkthrough and console lists are opened
  // here.
  OpenIssueList(viewer_.tabelle4());
  OpenIssueList(viewer_.tabelle5());
  return {viewer_.Table1().RecordCount(), viewer_.tabelle4().RecordCount(),
          viewer_.tabelle5().RecordCount()};
}

void TForm4::FormShow() {
  Guarded(services_.dialogs, this, [this] {
    // If IssueCounts throws, none of the three labels is set.
    std::array<int, 3> counts = IssueCounts();
    label5_->setText(QString::number(counts[0]));
    label6_->setText(QString::number(counts[1]));
    label7_->setText(QString::number(counts[2]));
  });
}

void TForm4::SpeedButton1Click() {
  hide();
  // RunModal returns only after the viewer closes, and only then does the dialog end.
  services_.dialogs.RunModal(viewer_);
  // A hidden dialog ignores close(); done() ends it all the same.
  done(QDialog::Accepted);
}

void TForm4::AboutClick() {
  AboutTexts texts{services_.settings.WebServiceLine(), services_.settings.HomePageUrl(),
                   services_.settings.NetworkSiteUrls()};
  TForm2 about(texts, this);
  services_.dialogs.RunModal(about);
}

void TForm4::SpeedButton2Click() {
  // The run reports through this dialog, its progress bar, the viewer's update page and the
  // dialogs service.
  WindowUpdateRunUi ui(*this, *progress_, viewer_.UpdatesPage(), services_.dialogs);
  RunUpdateFromWindow(UpdateEntry::kDirectUpdate, services_, viewer_.UpdateTables(), ui);
}

void TForm4::NewVersionClick() { services_.shell.Open(services_.settings.MirrorDownloadPageUrl()); }

}  // namespace hintarium
