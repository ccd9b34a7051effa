#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "viewer/issue_tables.h"

class QLabel;
class QStackedWidget;

namespace hintarium {

class BaseTables;
class ContentPage;
class FlatButton;
class InfoPage;
class LinksPage;
class Mail;
class NewsPage;
class PanelStatusBar;
class ProcessControl;
class Registry;
class SaveFolder;
class Settings;
class Shell;
namespace mti {
class TMiniTable;
}  // namespace mti
class UpdatePage;
class UserDialogs;
class ViewerBaseTables;
class WindowFinder;

// What the windows are given: settings, the operating system's services and the dialogs.
struct WindowServices {
  const Settings& settings;
  const Registry& registry;
  // Used by the update runs: ending the base programs, finding their windows.
  ProcessControl& processes;
  const WindowFinder& windows;
  Shell& shell;
  Mail& mail;
  UserDialogs& dialogs;
  // Where the mail attachment is written for the moment of sending: a folder only this user
  // can write (the program's own folder is read-only once installed).
  QString attachment_folder;
};

// The issue viewer: header, page buttons, seven pages with hidden tabs and a status bar. It
// owns the issue tables, opened when it is created.
class TForm1 : public QDialog {
  Q_OBJECT

 public:
  enum Page { kPcCheats, kWalkthroughs, kConsole, kUpdate, kInfo, kNews, kLinks, kPageCount };

  TForm1(const WindowServices& services, const IssueTableOpener& open_table,
         QWidget* parent = nullptr);
  ~TForm1() override;

  Dataset& Table1() const { return *table1_; }
  Dataset& tabelle4() const { return *tabelle4_; }
  Dataset& tabelle5() const { return *tabelle5_; }
  // The .mti tables the transfers into 2001 and 2002 bases use: "cheats.mti", "news.mti",
  // "new.mti", "walk.mti", "konsole.mti"; named without a folder, writable, not open.
  mti::TMiniTable& tabelle1() const { return *transfer_tables_[0]; }
  mti::TMiniTable& tabelle2() const { return *transfer_tables_[1]; }
  mti::TMiniTable& tabelle3() const { return *transfer_tables_[2]; }
  mti::TMiniTable& tabelle6() const { return *transfer_tables_[3]; }
  mti::TMiniTable& tabelle7() const { return *transfer_tables_[4]; }

  ContentPage& PcCheatsPage() const { return *pc_; }
  ContentPage& WalkthroughPage() const { return *walk_; }
  ContentPage& ConsolePage() const { return *console_; }
  UpdatePage& UpdatesPage() const { return *update_; }
  InfoPage& InformationPage() const { return *info_; }
  NewsPage& ProductNewsPage() const { return *news_; }
  LinksPage& LinkPage() const { return *links_; }
  PanelStatusBar& StatusBar1() const { return *status_; }
  QStackedWidget& PageControl1() const { return *pages_; }
  // The page buttons, left to right; the last one is Exit.
  const std::vector<FlatButton*>& PageButtons() const { return page_buttons_; }

  // The table objects as the update runs use them (this window's lists and transfer tables).
  BaseTables& UpdateTables() const;

  // The list the send dialog mails from: 1 PC cheats, 2 walkthroughs, 3 console cheats.
  int SendListIndex = 1;

  // Probes the installed bases: "No" for each one missing, the folder of each one found into
  // the work-process line.
  void FormCreate();
  // Makes a page active; entering it clears the status panels.
  void ShowPage(Page page);
  void ExitClick();
  // The Send2friend buttons: `list` as for SendListIndex.
  void Send2friendClick(int list);
  void CreditsClick();
  // The Update button of the update page: carries the issue into every installed base.
  void UpdateClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildHeader();
  void BuildPageButtons();
  // Tab runs through the page buttons, then through the controls of the page shown.
  void ChainPageFocus();

  const WindowServices& services_;
  std::unique_ptr<Dataset> table1_;
  std::unique_ptr<Dataset> tabelle4_;
  std::unique_ptr<Dataset> tabelle5_;
  std::array<std::unique_ptr<mti::TMiniTable>, 5> transfer_tables_;
  std::unique_ptr<ViewerBaseTables> update_tables_;
  std::unique_ptr<SaveFolder> save_folder_;
  ContentPage* pc_ = nullptr;
  ContentPage* walk_ = nullptr;
  ContentPage* console_ = nullptr;
  UpdatePage* update_ = nullptr;
  InfoPage* info_ = nullptr;
  NewsPage* news_ = nullptr;
  LinksPage* links_ = nullptr;
  PanelStatusBar* status_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  std::vector<FlatButton*> page_buttons_;
};

}  // namespace hintarium
