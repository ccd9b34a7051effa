#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "data/memory_dataset.h"
#include "search/base_index.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QTreeWidget;

namespace hintarium {

class BasesIndexing;
class DataSource;
class DatasetTextView;
class FlatButton;
class UserDialogs;

// What the "All bases" window reads and where it keeps its index.
struct BasesWindowSetup {
  std::vector<search::IndexedBase> bases;
  std::string password;  // the installed-base password, a secret
  std::string index_file;
  std::string home_page;  // the footer's address of saved and printed texts
};

// "All bases": a search over every installed base and the issue. A search field searched as
// it is typed, filters by base and kind, the hits (base, kind, system, title, date) and the
// text of the chosen hit beside them with Save and Print as on the viewer's pages, the number
// of hits, and a progress bar while the index is built or refreshed on a thread of its own.
class BasesWindow : public QWidget {
  Q_OBJECT

 public:
  BasesWindow(BasesWindowSetup setup, UserDialogs& dialogs, QWidget* parent = nullptr);
  ~BasesWindow() override;

  // Starts reading the bases that changed into the index.
  void StartIndexing();
  bool Indexing() const;

  QLineEdit* SearchField() const { return search_; }
  QComboBox* BaseFilter() const { return base_filter_; }
  QComboBox* KindFilter() const { return kind_filter_; }
  QTreeWidget* Hits() const { return hits_; }
  DatasetTextView* TextView() const { return view_; }
  QLabel* StatusLine() const { return status_; }
  QProgressBar* Progress() const { return progress_; }
  FlatButton* SaveButton() const { return save_; }
  FlatButton* PrintButton() const { return print_; }

  // Runs the search of the field's text under the filters now.
  void SearchNow();
  void SaveClick();
  void PrintClick();

 private:
  void ShowHit();
  void IndexingProgress(const QString& base, qint64 done, qint64 total);
  void IndexingFinished(const QStringList& skipped, const QString& error);
  void FillBaseFilter();
  void ShowStatus();

  BasesWindowSetup setup_;
  UserDialogs& dialogs_;
  std::unique_ptr<search::BaseIndex> index_;          // the window's searches
  std::unique_ptr<search::BaseIndex> writing_index_;  // the indexing thread's, for an index file
  std::unique_ptr<BasesIndexing> indexing_;
  std::vector<search::Hit> shown_;
  int64_t hit_count_ = 0;
  QString skipped_;
  // The chosen hit as a one-record table ("Titel", "Text"), which the text view shows.
  MemoryDataset record_;
  std::unique_ptr<DataSource> source_;

  QLineEdit* search_ = nullptr;
  QComboBox* base_filter_ = nullptr;
  QComboBox* kind_filter_ = nullptr;
  QTreeWidget* hits_ = nullptr;
  DatasetTextView* view_ = nullptr;
  FlatButton* save_ = nullptr;
  FlatButton* print_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* typing_ = nullptr;
};

}  // namespace hintarium
