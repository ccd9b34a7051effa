/*
 * Builds the news page from children at fixed positions: a logo picture, a group box of product
 * text, and a download group whose flat button opens the download page through the shell. The
 * click handler holds the settings and shell by reference, so both must outlive the page.
 * FocusOrder gives the viewer that one button as the page's only Tab stop.
 */
#include "viewer/news_page.h"

#include <QGroupBox>
#include <QLabel>

#include "platform/settings.h"
#include "platform/shell.h"
#include "viewer/flat_button.h"
#include "viewer/window_pictures.h"

namespace hintarium {

NewsPage::NewsPage(const Settings& settings, Shell& shell, QWidget* parent) : QWidget(parent) {
  auto* logo = new PictureLabel(WindowPicture::kLogo, this);
  logo->setGeometry(18, 14, 361, 112);
  auto* about = new QGroupBox(QStringLiteral("[ Hintarium-Database 2006 ]"), this);
  about->setGeometry(6, 136, 390, 314);
  auto* text = new QLabel(
      QStringLiteral(
          "The Hintarium-Database 2006 holds every cheat, hint and walkthrough of the monthly "
          "issues in one searchable collection on your own computer.\n\n"
          "\u2022 more than 40,000 PC cheats and trainers\n"
          "\u2022 thousands of walkthroughs for adventures and role-playing games\n"
          "\u2022 console codes for every system of the year\n"
          "\u2022 quick title search, printing and export\n"
          "\u2022 each monthly issue adds itself with one click on Update\n\n"
          "Your older Hintarium-Database stays usable: the issues update 2001 to 2006 alike."),
      about);
  // Word wrap with top-left alignment lets the fixed 362x280 rectangle hold the text of several
  // paragraphs, starting from its first line.
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setGeometry(14, 22, 362, 280);

  auto* download = new QGroupBox(QStringLiteral("[ Download ]"), this);
  download->setGeometry(402, 136, 389, 100);
  auto* note =
      new QLabel(QStringLiteral("Get the newest database from our download page."), download);
  note->setGeometry(14, 24, 361, 18);
  download_ = new FlatButton(QStringLiteral("-[ Download Hintarium-Database 2006 ]-"),
                             QStringLiteral("Download"), download);
  download_->setGeometry(60, 54, 270, 26);
  // DownloadPageUrl is called on each click, not once at construction.
  connect(download_, &QToolButton::clicked, this,
          [&settings, &shell] { shell.Open(settings.DownloadPageUrl()); });
}

QList<QWidget*> NewsPage::FocusOrder() const { return {download_}; }

}  // namespace hintarium
