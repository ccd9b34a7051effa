#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/dataset_table_model.h"

class QLineEdit;
class QTextEdit;

namespace hintarium {

class DatasetTextView;
class FlatButton;
class PanelStatusBar;
class SaveFolder;
class TitleGrid;
class UserDialogs;

// What sets one content page apart from the others.
struct ContentPageSetup {
  std::vector<DatasetTableModel::Column> columns;
  QString save_caption;
  QString print_caption;
  QString print_hint;
  // Panel 1's text; on the console page "System: " is followed by the record's "System".
  QString system_text;
  bool system_from_record = false;
  // Object names: search field, grid, text view, hidden buffer.
  QString edit_name, grid_name, view_name, buffer_name;
};

// Services a content page calls out to.
struct ContentPageHooks {
  std::function<void()> send;     // opens the send dialog for this page's list
  std::function<void()> credits;  // opens the Credits box
  SaveFolder* save_folder;        // where the save dialog starts, shared by the pages
};

// One of the three content pages of the viewer: search field and reset button over the title
// grid, the save/print/send/credits buttons over the text of the current record.
class ContentPage : public QWidget {
  Q_OBJECT

 public:
  ContentPage(Dataset& dataset, ContentPageSetup setup, PanelStatusBar& status,
              UserDialogs& dialogs, std::string home_page, ContentPageHooks hooks,
              QWidget* parent = nullptr);

  // The widgets Tab visits on this page, in order.
  QList<QWidget*> FocusOrder() const;
  ~ContentPage() override;

  Dataset& dataset() const;
  QLineEdit* SearchField() const { return search_; }
  FlatButton* ResetButton() const { return reset_; }
  TitleGrid* Grid() const { return grid_; }
  DatasetTextView* TextView() const { return view_; }
  QTextEdit* Buffer() const { return buffer_; }
  FlatButton* SaveButton() const { return save_; }
  FlatButton* PrintButton() const { return print_; }
  FlatButton* SendButton() const { return send_; }
  FlatButton* CreditsButton() const { return credits_; }

  // Incremental search: the first title beginning with the field's text, ignoring case.
  void SearchChange();
  // First record, then an empty search field.
  void ResetClick();
  // Status panels after a click or key in the grid; the system panel only when asked.
  void GridFeedback(bool with_system);
  void SaveClick();
  void PrintClick();

 private:
  void FillBuffer();

  std::unique_ptr<DataSource> source_;
  std::unique_ptr<DatasetTableModel> model_;
  ContentPageSetup setup_;
  PanelStatusBar& status_;
  UserDialogs& dialogs_;
  std::string home_page_;
  ContentPageHooks hooks_;
  QLineEdit* search_ = nullptr;
  FlatButton* reset_ = nullptr;
  TitleGrid* grid_ = nullptr;
  DatasetTextView* view_ = nullptr;
  QTextEdit* buffer_ = nullptr;
  FlatButton* save_ = nullptr;
  FlatButton* print_ = nullptr;
  FlatButton* send_ = nullptr;
  FlatButton* credits_ = nullptr;
};

}  // namespace hintarium
