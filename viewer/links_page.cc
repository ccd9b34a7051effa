/*
 * Builds the links page from fixed-position group boxes of flat buttons. Each button opens one
 * address through the Shell, and the addresses come from Settings: the home page, the network
 * sites, the forum, the download portals, the outside link sites and a mailto address for
 * submitting a link. Buttons are stored in the order they are created, and that order is the
 * page's Tab order.
 */
#include "viewer/links_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QUrl>

#include "data/text_codec.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "viewer/flat_button.h"

namespace hintarium {

QString LinkCaption(const std::string& address) {
  QString text = QString::fromStdString(Cp1252ToUtf8(address));
  QString host = QUrl(text).host();
  return host.isEmpty() ? text : host;
}

LinksPage::LinksPage(const Settings& settings, Shell& shell, QWidget* parent) : QWidget(parent) {
  auto add = [&](QWidget* frame, const QString& caption, const QString& hint, std::string target,
                 QRect place) {
    auto* button = new FlatButton(caption, hint, frame);
    button->setGeometry(place);
    // `target` is copied into the slot, so each button keeps its own address after the
    // constructor's strings are gone.
    connect(button, &QToolButton::clicked, this, [&shell, target] { shell.Open(target); });
    // Creation order becomes both Buttons() and FocusOrder(), so Tab follows the order of the add
    // calls below.
    buttons_.push_back(button);
  };

  auto* network = new QGroupBox(QStringLiteral("[ Hintarium Network ]"), this);
  network->setGeometry(6, 4, 390, 150);
  add(network, QStringLiteral("Hintarium           "), QStringLiteral("Hintarium"),
      settings.HomePageUrl(), QRect(14, 22, 360, 26));
  std::vector<std::string> sites = settings.NetworkSiteUrls();
  for (size_t i = 0; i < sites.size(); ++i) {
    add(network, LinkCaption(sites[i]), QStringLiteral("Hintarium Network"), sites[i],
        QRect(14, 52 + 30 * static_cast<int>(i), 360, 26));
  }
  add(network, QStringLiteral("Hintarium-Forum"), QStringLiteral("CheatsForum"),
      settings.ForumPageUrl(), QRect(14, 112, 360, 26));

  std::vector<std::string> portals = settings.PortalUrls();
  for (size_t i = 0; i < portals.size(); ++i) {
    auto* frame = new QGroupBox(QStringLiteral("[ Download Portal %1 ]").arg(i + 1), this);
    // Each portal gets its own numbered box, 70 pixels below the one before: the first at y 160,
    // the second at 230.
    frame->setGeometry(6, 160 + 70 * static_cast<int>(i), 390, 64);
    add(frame, LinkCaption(portals[i]), QStringLiteral("Download"), portals[i],
        QRect(14, 24, 360, 26));
  }

  auto* links = new QGroupBox(QStringLiteral("[ Links ]"), this);
  links->setGeometry(402, 4, 389, 362);
  std::vector<std::string> sites_outside = settings.LinkSiteUrls();
  for (size_t i = 0; i < sites_outside.size(); ++i) {
    add(links, LinkCaption(sites_outside[i]), QStringLiteral("Cheat site"), sites_outside[i],
        QRect(14, 22 + 30 * static_cast<int>(i), 360, 26));
  }

  auto* submit = new QGroupBox(QStringLiteral("[ Links ]"), this);
  submit->setGeometry(402, 372, 389, 78);
  auto* note =
      new QLabel(QStringLiteral("Do you know a good cheat site? Tell us about it."), submit);
  note->setGeometry(14, 20, 360, 18);
  // The subject is fixed, and only the address comes from Settings.
  add(submit, QStringLiteral("Submit a link "), QStringLiteral("Submit a link"),
      "mailto:" + settings.SubmissionAddress() + "?subject=Submit a link..",
      QRect(14, 42, 360, 26));
}

QList<QWidget*> LinksPage::FocusOrder() const { return {buttons_.begin(), buttons_.end()}; }

}  // namespace hintarium
