/*
 * Builds the viewer's main dialog in fixed 797×565 pixel geometry. It has a header, a row of eight
 * page buttons, a stack of seven pages and a status bar. The constructor first opens the three
 * issue lists through the opener and creates the transfer table objects and `ViewerBaseTables`,
 * because the pages and the update run keep references to them. After the widgets are built, the
 * page buttons and focus chain are set up, then `FormCreate` fills the update page from the
 * registry probe. The Update button builds a fresh `WindowUpdateRunUi` and runs
 * `RunUpdateFromWindow` with the viewer's own tables. Exit accepts the dialog.
 */
#include "viewer/viewer_window.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

#include "data/text_codec.h"
#include "mti/mini_table.h"
#include "platform/settings.h"
#include "update/installed_base.h"
#include "viewer/application_title.h"
#include "viewer/content_page.h"
#include "viewer/credits_box.h"
#include "viewer/flat_button.h"
#include "viewer/guarded.h"
#include "viewer/info_page.h"
#include "viewer/links_page.h"
#include "viewer/news_page.h"
#include "viewer/panel_status_bar.h"
#include "viewer/save_folder.h"
#include "viewer/send_dialog.h"
#include "viewer/update_page.h"
#include "viewer/user_dialogs.h"
#include "viewer/viewer_base_tables.h"
#include "viewer/window_look.h"
#include "viewer/window_pictures.h"
#include "viewer/window_update_run.h"
#include "viewer/window_update_run_ui.h"

namespace hintarium {

using mti::TMiniTable;

namespace {

// Pages start at 65 + 24 + 1 = 90 and are 565 − 20 − 90 = 455 pixels high.
constexpr int kHeaderHeight = 65;
constexpr int kButtonRowHeight = 24;
constexpr int kStatusHeight = 20;

struct PageButtonText {
  const char* caption;
  const char* hint;
};

// The first seven buttons map in order to the stack indices of the pages added in the constructor.
// The eighth, beyond `kPageCount`, is Exit.
constexpr PageButtonText kPageButtons[] = {{"-[ PC Cheats ]-", "PC-Cheats"},
                                           {"-[ PC Walk ]-", "PC Walkthroughs"},
                                           {"-[ Console ]-", "Console Cheats"},
                                           {"-[ Update ]-", "Update your DataBase"},
                                           {"-[ Info ]-", "Info"},
                                           {"-[ News ]-", "News"},
                                           {"-[ Links ]-", "Links"},
                                           {"-[ Exit ]-", "Exit"}};

ContentPageSetup PcCheatsSetup() {
  ContentPageSetup setup;
  setup.columns = {{"Titel", QStringLiteral("PC Cheat Title")}};
  setup.save_caption = QStringLiteral("-[  Save Cheat ]-");
  setup.print_caption = QStringLiteral("-[ Print Cheat ]-");
  setup.print_hint = QStringLiteral("Print Cheat");
  setup.system_text = QStringLiteral("System: PC-Cheat");
  setup.edit_name = QStringLiteral("Edit1");
  setup.grid_name = QStringLiteral("DBGrid1");
  setup.view_name = QStringLiteral("DBRichEdit1");
  setup.buffer_name = QStringLiteral("DBRichEdit4");
  return setup;
}

ContentPageSetup WalkthroughSetup() {
  ContentPageSetup setup;
  setup.columns = {{"Titel", QStringLiteral("PC WalkthroughsTitle")}};
  setup.save_caption = QStringLiteral("-[  Save Walk ]-");
  setup.print_caption = QStringLiteral("-[ Print Walk ]-");
  setup.print_hint = QStringLiteral("Print Walkthrough");
  setup.system_text = QStringLiteral("System: PC-Walk");
  setup.edit_name = QStringLiteral("Edit2");
  setup.grid_name = QStringLiteral("DBGrid2");
  setup.view_name = QStringLiteral("DBRichEdit2");
  setup.buffer_name = QStringLiteral("DBRichEdit3");
  return setup;
}

ContentPageSetup ConsoleSetup() {
  ContentPageSetup setup;
  // Unlike the other two lists, the console grid shows a second column, "System".
  setup.columns = {{"Titel", QStringLiteral("Console Title")},
                   {"System", QStringLiteral("System")}};
  setup.save_caption = QStringLiteral("-[  Save Cheat ]-");
  setup.print_caption = QStringLiteral("-[ Print Cheat ]-");
  setup.print_hint = QStringLiteral("Print Cheat");
  setup.system_text = QStringLiteral("System: ");
  setup.system_from_record = true;
  setup.edit_name = QStringLiteral("Edit4");
  setup.grid_name = QStringLiteral("DBGrid3");
  setup.view_name = QStringLiteral("DBRichEdit5");
  setup.buffer_name = QStringLiteral("DBRichEdit6");
  return setup;
}

QLabel* HeaderLabel(const QString& text, QWidget* parent, QRect place, const QString& style) {
  // The label is a child of the window, so Qt deletes it with the window. The translucent
  // background lets the header picture show through.
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  label->setStyleSheet(style);
  label->setAttribute(Qt::WA_TranslucentBackground);
  return label;
}

}  // namespace

TForm1::TForm1(const WindowServices& services, const IssueTableOpener& open_table, QWidget* parent)
    : QDialog(parent), services_(services) {
  setWindowTitle(QString::fromLatin1(kWindowCaption));
  MakeFixedDialog(*this, 797, 565, false);
  table1_ = open_table("News.mti");
  tabelle4_ = open_table("walks.mti");
  tabelle5_ = open_table("kons.mti");
  // Each of the five transfer objects starts named by a bare file name and with an open retry
  // count of 0.
  const char* transfer_names[] = {"cheats.mti", "news.mti", "new.mti", "walk.mti", "konsole.mti"};
  for (size_t i = 0; i < transfer_tables_.size(); ++i) {
    transfer_tables_[i] = std::make_unique<TMiniTable>();
    transfer_tables_[i]->SetTableName(transfer_names[i]);
    transfer_tables_[i]->SetOpenRetryCount(0);
  }
  // Created before the pages, from the issue folder and base password in the settings.
  update_tables_ = std::make_unique<ViewerBaseTables>(*this, services_.settings.IssueFolder(),
                                                      services_.settings.InstalledBasePassword());

  BuildHeader();
  status_ = new PanelStatusBar({100, 140, 300}, this);
  status_->setObjectName(QStringLiteral("StatusBar1"));
  status_->setGeometry(0, 565 - kStatusHeight, 797, kStatusHeight);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl1"));
  // 90 here: just below the button row frame.
  int top = kHeaderHeight + kButtonRowHeight + 1;
  pages_->setGeometry(0, top, 797, 565 - kStatusHeight - top);

  std::string home_page = services_.settings.HomePageUrl();
  save_folder_ = std::make_unique<SaveFolder>(services_.settings);
  UserDialogs& dialogs = services_.dialogs;
  // The list number 1, 2 or 3 goes to `Send2friendClick`, which picks `table1_`, `tabelle4_` or
  // `tabelle5_` with `list - 1`.
  auto hooks = [this](int list) {
    return ContentPageHooks{[this, list] { Send2friendClick(list); }, [this] { CreditsClick(); },
                            save_folder_.get()};
  };
  pc_ = new ContentPage(*table1_, PcCheatsSetup(), *status_, dialogs, home_page, hooks(1));
  walk_ = new ContentPage(*tabelle4_, WalkthroughSetup(), *status_, dialogs, home_page, hooks(2));
  console_ = new ContentPage(*tabelle5_, ConsoleSetup(), *status_, dialogs, home_page, hooks(3));
  // Created without a parent. `addWidget` below makes `pages_` its parent.
  update_ = new UpdatePage(services_.settings, services_.shell);
  update_->SetUpdateRun([this] { UpdateClick(); });
  info_ = new InfoPage(services_.settings, services_.shell);
  news_ = new NewsPage(services_.settings, services_.shell);
  links_ = new LinksPage(services_.settings, services_.shell);
  // The order of adding sets the stack indices that `ShowPage` and the page buttons use (PC cheats
  // 0 … links 6).
  for (QWidget* page :
       std::initializer_list<QWidget*>{pc_, walk_, console_, update_, info_, news_, links_}) {
    pages_->addWidget(page);
  }
  // Buttons come after the pages, and the focus chain after both, because it collects widgets from
  // each.
  BuildPageButtons();
  pages_->setCurrentIndex(kPcCheats);
  ChainPageFocus();
  // Runs last because it writes into the update page's widgets.
  FormCreate();
}

TForm1::~TForm1() {
  // The pages read the tables; they go before the tables do.
  delete pages_;
}

void TForm1::BuildHeader() {
  auto* picture = new PictureLabel(WindowPicture::kHeader, this);
  picture->setGeometry(0, 0, 797, kHeaderHeight);
  auto* label16 =
      HeaderLabel(QStringLiteral("Hintarium 09/2006"), this, QRect(14, 6, 300, 30),
                  QStringLiteral("color: #ffffff; font-size: 22px; font-weight: bold;"));
  label16->setObjectName(QStringLiteral("Label16"));
  // The home page URL setting is stored in CP1252 and converted for display.
  QString home = QString::fromStdString(Cp1252ToUtf8(services_.settings.HomePageUrl()));
  HeaderLabel(home, this, QRect(16, 38, 300, 16),
              QStringLiteral("color: #ffb040; font-size: 11px;"));
  static const char* const kYears[] = {"97", "98", "99", "00", "01", "02", "03", "04", "05", "06"};
  // Ten year labels sit at x = 548, 572, …, 764. The last one ends at 786, which matches the
  // underline from 548 with width 238.
  int x = 548;
  for (const char* year : kYears) {
    HeaderLabel(QString::fromLatin1(year), this, QRect(x, 36, 22, 16),
                QStringLiteral("color: #a8a8a8; font-size: 11px; font-weight: bold;"))
        ->setAlignment(Qt::AlignCenter);
    x += 24;
  }
  auto* underline = new QFrame(this);
  underline->setGeometry(548, 53, 238, 1);
  underline->setStyleSheet(QStringLiteral("background: #a8a8a8;"));
}

void TForm1::BuildPageButtons() {
  auto* row = new QFrame(this);
  row->setGeometry(0, kHeaderHeight, 797, kButtonRowHeight + 1);
  row->setFrameShape(QFrame::StyledPanel);
  int n = 0;
  for (const PageButtonText& setup : kPageButtons) {
    auto* button =
        new FlatButton(QString::fromLatin1(setup.caption), QString::fromLatin1(setup.hint), row);
    // Each button is 99 pixels wide. The Exit button (n = 7) starts at 695 and ends at 794, inside
    // the 797-pixel window.
    button->setGeometry(2 + n * 99, 1, 99, kButtonRowHeight - 1);
    if (n < kPageCount) {
      Page page = static_cast<Page>(n);
      // `page` is captured by value, so each button keeps its own index.
      connect(button, &QToolButton::clicked, this, [this, page] { ShowPage(page); });
    } else {
      connect(button, &QToolButton::clicked, this, &TForm1::ExitClick);
    }
    page_buttons_.push_back(button);
    ++n;
  }
}

void TForm1::ChainPageFocus() {
  // Tab goes through the page buttons first, then each page's widgets in stack order.
  QList<QWidget*> order(page_buttons_.begin(), page_buttons_.end());
  for (const QList<QWidget*>& page :
       {pc_->FocusOrder(), walk_->FocusOrder(), console_->FocusOrder(), update_->FocusOrder(),
        info_->FocusOrder(), news_->FocusOrder(), links_->FocusOrder()}) {
    order += page;
  }
  ChainFocus(order);
  // Typing searches the PC-cheat list at once.
  pc_->SearchField()->setFocus();
}

void TForm1::FormCreate() {
  // Every installed base overwrites `Edit3`, so the last installed base in probe order is shown
  // there. A missing base marks the row at its version's index "No".
  for (BaseVersion version : ProbeOrderOf(ProbeCaller::kViewer)) {
    InstalledBase base = ProbeInstalledBase(services_.registry, version);
    if (base.installed) {
      update_->Edit3()->setText(QString::fromStdString(base.folder));
    } else {
      update_->StateLabel(static_cast<int>(version))->setText(QStringLiteral("No"));
    }
  }
}

void TForm1::ShowPage(Page page) {
  pages_->setCurrentIndex(page);
  // Every page switch clears the status bar panels.
  status_->ClearPanels();
}

void TForm1::ExitClick() { done(QDialog::Accepted); }

void TForm1::Send2friendClick(int list) {
  // The index is stored in the member before it selects the list the send dialog works on.
  SendListIndex = list;
  Dataset* lists[] = {table1_.get(), tabelle4_.get(), tabelle5_.get()};
  Tsend send(*lists[SendListIndex - 1], services_.mail, services_.dialogs,
             services_.attachment_folder, services_.settings.HomePageUrl(), this);
  services_.dialogs.RunModal(send);
}

void TForm1::CreditsClick() {
  TForm3 credits(this);
  services_.dialogs.RunModal(credits);
}

BaseTables& TForm1::UpdateTables() const { return *update_tables_; }

void TForm1::UpdateClick() {
  // The UI adapter lives only for the duration of this one run.
  WindowUpdateRunUi ui(*this, *update_->ProgressBar1(), *update_, services_.dialogs);
  RunUpdateFromWindow(UpdateEntry::kUpdateButton, services_, *update_tables_, ui);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // The viewer closes through Exit only.
  if (event->key() == Qt::Key_Escape) return;
  // Passing Escape on would let `QDialog` reject and close the window.
  QDialog::keyPressEvent(event);
}

}  // namespace hintarium
