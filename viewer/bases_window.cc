/*
 * The "All bases" window ties a search index, a one-record in-memory table and its widgets
 * together. Typing restarts a single-shot timer, and the timer, Return and filter changes all call
 * SearchNow. SearchNow queries index_, lists the hits and selects the first, which through
 * currentItemChanged makes ShowHit write the hit's title and text into record_. The text view
 * shows that record through DataSource. Indexing runs in BasesIndexing, whose signals drive the
 * progress bar and, when it finishes, refill the base filter and search again. ShowStatus rebuilds
 * the status line after each step.
 */
#include "viewer/bases_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/text_codec.h"
#include "viewer/bases_indexing.h"
#include "viewer/cheat_export.h"
#include "viewer/data_source.h"
#include "viewer/dataset_text_view.h"
#include "viewer/flat_button.h"
#include "viewer/user_dialogs.h"

namespace hintarium {
namespace {

// Hits listed at most; the status line tells how many there are in all.
constexpr int kListedHits = 500;
// How long typing may pause before the field is searched.
constexpr int kTypingPauseMs = 150;

// fromStdString reads the bytes as UTF-8, the encoding the index returns.
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

BasesWindow::BasesWindow(BasesWindowSetup setup, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      setup_(std::move(setup)),
      dialogs_(dialogs),
      record_({{"Titel", FieldKind::String, 80}, {"Text", FieldKind::Memo, 0}}) {
  setWindowTitle(QStringLiteral("All bases"));
  index_ = std::make_unique<search::BaseIndex>(setup_.index_file);
  record_.Open();

  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("SearchEdit"));
  search_->setPlaceholderText(QStringLiteral("Words, \"a phrase\", prefix*"));
  search_->setClearButtonEnabled(true);
  base_filter_ = new QComboBox(this);
  kind_filter_ = new QComboBox(this);
  kind_filter_->addItem(QStringLiteral("All kinds"));
  // The item data is passed to KindFromName. "All kinds" has no data, which means no kind filter.
  kind_filter_->addItem(QStringLiteral("PC Cheats"), QStringLiteral("cheat"));
  kind_filter_->addItem(QStringLiteral("PC Walkthroughs"), QStringLiteral("walk"));
  kind_filter_->addItem(QStringLiteral("Console Cheats"), QStringLiteral("console"));
  FillBaseFilter();
  auto* top = new QHBoxLayout;
  top->addWidget(search_, 1);
  top->addWidget(base_filter_);
  top->addWidget(kind_filter_);

  hits_ = new QTreeWidget;
  hits_->setRootIsDecorated(false);
  hits_->setUniformRowHeights(true);
  hits_->setAlternatingRowColors(true);
  hits_->setHeaderLabels({QStringLiteral("Base"), QStringLiteral("Kind"), QStringLiteral("System"),
                          QStringLiteral("Title"), QStringLiteral("Date")});
  hits_->header()->setStretchLastSection(false);
  // Only the Title column stretches, and the others keep the widths set below.
  hits_->header()->setSectionResizeMode(3, QHeaderView::Stretch);
  hits_->setColumnWidth(0, 60);
  hits_->setColumnWidth(1, 60);
  hits_->setColumnWidth(2, 90);
  hits_->setColumnWidth(4, 80);

  source_ = std::make_unique<DataSource>(record_);
  view_ = new DatasetTextView(*source_, "Text");
  view_->setObjectName(QStringLiteral("RecordText"));
  save_ = new FlatButton(QStringLiteral("-[  Save Cheat ]-"), QStringLiteral("Save as *.Txt"));
  print_ = new FlatButton(QStringLiteral("-[ Print Cheat ]-"), QStringLiteral("Print Cheat"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(save_);
  buttons->addWidget(print_);
  buttons->addStretch(1);
  auto* right = new QWidget;
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  right_layout->addLayout(buttons);
  right_layout->addWidget(view_, 1);
  auto* splitter = new QSplitter;
  splitter->addWidget(hits_);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);

  progress_ = new QProgressBar;
  progress_->setMaximumWidth(260);
  progress_->hide();
  status_ = new QLabel;
  status_->setObjectName(QStringLiteral("StatusLine"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(status_, 1);
  bottom->addWidget(progress_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(splitter, 1);
  layout->addLayout(bottom);
  resize(960, 600);

  typing_ = new QTimer(this);
  typing_->setSingleShot(true);
  typing_->setInterval(kTypingPauseMs);
  connect(typing_, &QTimer::timeout, this, &BasesWindow::SearchNow);
  // Each keystroke restarts the 150 ms timer, so a search runs only after a pause in typing, while
  // Return searches at once.
  connect(search_, &QLineEdit::textChanged, typing_, qOverload<>(&QTimer::start));
  connect(search_, &QLineEdit::returnPressed, this, &BasesWindow::SearchNow);
  // FillBaseFilter blocks this signal while it rebuilds the list, so only the user's changes
  // trigger a search.
  connect(base_filter_, &QComboBox::currentIndexChanged, this, &BasesWindow::SearchNow);
  connect(kind_filter_, &QComboBox::currentIndexChanged, this, &BasesWindow::SearchNow);
  connect(hits_, &QTreeWidget::currentItemChanged, this, &BasesWindow::ShowHit);
  connect(save_, &QToolButton::clicked, this, &BasesWindow::SaveClick);
  connect(print_, &QToolButton::clicked, this, &BasesWindow::PrintClick);
  ShowStatus();
}

BasesWindow::~BasesWindow() {
  indexing_.reset();  // waits for the thread, which writes through the indexes below
  // The view refers to source_, which is a member and is destroyed before QWidget deletes its
  // children, so the view is deleted here first.
  delete view_;
  std::fill(setup_.password.begin(), setup_.password.end(), '\0');
}

void BasesWindow::StartIndexing() {
  // A second call while a run or its unhandled end is pending does nothing.
  if (Indexing()) return;
  // An index file gets a second connection for the thread; one in memory is shared, and the
  // window waits with its searches until the thread is done.
  search::BaseIndex* target = index_.get();
  if (index_->Note().empty()) {
    writing_index_ = std::make_unique<search::BaseIndex>(setup_.index_file);
    target = writing_index_.get();
  }
  indexing_ = std::make_unique<BasesIndexing>(*target, setup_.bases, setup_.password);
  connect(indexing_.get(), &BasesIndexing::progress, this, &BasesWindow::IndexingProgress);
  connect(indexing_.get(), &BasesIndexing::finished, this, &BasesWindow::IndexingFinished);
  // A 0..0 range shows a busy bar until the first progress signal sets real numbers.
  progress_->setRange(0, 0);
  progress_->show();
  ShowStatus();
  indexing_->Start();
}

// Until its end has been handled: the thread may be done before its last signal arrives, and
// the bar counts even while the window itself isn't shown.
bool BasesWindow::Indexing() const {
  // Only IndexingFinished hides the bar, so Indexing stays true until the finished signal has been
  // handled.
  return indexing_ && (indexing_->Running() || !progress_->isHidden());
}

void BasesWindow::IndexingProgress(const QString& base, qint64 done, qint64 total) {
  // A total of 0 becomes a range of 0..1 rather than 0..0, which would switch the bar back to
  // busy.
  progress_->setRange(0, static_cast<int>(std::max<qint64>(total, 1)));
  progress_->setValue(static_cast<int>(done));
  // Qt replaces %p with the percentage, giving for example "2004  40%".
  progress_->setFormat(base + QStringLiteral("  %p%"));
}

void BasesWindow::IndexingFinished(const QStringList& skipped, const QString& error) {
  progress_->hide();
  skipped_.clear();
  if (!skipped.isEmpty())
    skipped_ = QStringLiteral("Skipped: ") + skipped.join(QStringLiteral("; "));
  // An error that stopped the refresh replaces the list of skipped bases.
  if (!error.isEmpty()) skipped_ = error;
  FillBaseFilter();
  SearchNow();
}

void BasesWindow::FillBaseFilter() {
  // The chosen base is remembered by its data and restored after the refill, falling back to "All
  // bases" at index 0 when it is gone.
  QString current = base_filter_->currentData().toString();
  QSignalBlocker block(base_filter_);
  base_filter_->clear();
  base_filter_->addItem(QStringLiteral("All bases"));
  for (const search::IndexedBase& base : setup_.bases) {
    QString name = FromUtf8(base.name);
    // The base named "issue" is shown as "This issue", but its data stays "issue" for the filter.
    base_filter_->addItem(name == QLatin1String("issue") ? QStringLiteral("This issue") : name,
                          name);
  }
  int found = base_filter_->findData(current);
  base_filter_->setCurrentIndex(found < 0 ? 0 : found);
}

void BasesWindow::SearchNow() {
  typing_->stop();
  hits_->clear();
  shown_.clear();
  hit_count_ = 0;
  // A search waits only when the window shares its index with a running thread, and the list then
  // stays empty.
  const bool waiting = !index_->Note().empty() && indexing_ && indexing_->Running();
  const std::string query = search_->text().toStdString();
  if (!waiting && !query.empty()) {
    search::SearchFilter filter;
    // "All bases" has no data, so its filter base is an empty string.
    filter.base = base_filter_->currentData().toString().toStdString();
    QString kind = kind_filter_->currentData().toString();
    if (!kind.isEmpty()) filter.kind = search::KindFromName(kind.toStdString());
    try {
      shown_ = index_->Search(query, filter, kListedHits);
      // With fewer than 500 hits, for example 120, the list size is the count. At exactly 500 the
      // index is asked for the full total.
      hit_count_ = static_cast<int64_t>(shown_.size()) < kListedHits
                       ? static_cast<int64_t>(shown_.size())
                       : index_->Count(query, filter);
    } catch (const std::exception& e) {
      // A search error goes to the status line in place of the previous note.
      skipped_ = QString::fromStdString(e.what());
    }
    // StartIndexing returns at once if a run is already going.
    if (index_->NeedsRefresh()) StartIndexing();
  }
  QList<QTreeWidgetItem*> items;
  for (const search::Hit& hit : shown_) {
    items << new QTreeWidgetItem({FromUtf8(hit.base),
                                  FromUtf8(std::string(search::KindName(hit.kind))),
                                  FromUtf8(hit.system), FromUtf8(hit.title), FromUtf8(hit.date)});
  }
  hits_->addTopLevelItems(items);
  // Setting the current item emits currentItemChanged and so calls ShowHit. With no hits, ShowHit
  // is called directly to clear the text.
  if (!items.isEmpty())
    hits_->setCurrentItem(items.front());
  else
    ShowHit();
  ShowStatus();
}

void BasesWindow::ShowHit() {
  // With no current row, the title and text stay empty and Save and Print are disabled.
  int row = hits_->currentItem() ? hits_->indexOfTopLevelItem(hits_->currentItem()) : -1;
  std::string title, text;
  if (row >= 0 && row < static_cast<int>(shown_.size())) {
    // The index holds UTF-8, while the record keeps Windows-1252.
    title = Utf8ToCp1252(shown_[static_cast<size_t>(row)].title);
    text = Utf8ToCp1252(index_->RecordText(shown_[static_cast<size_t>(row)].id));
  }
  // The table holds one record: it is appended on the first call and edited on every later one,
  // and Post commits it so the view shows it.
  if (record_.RecordCount() == 0) {
    record_.Append();
  } else {
    record_.Edit();
  }
  record_.FieldByName("Titel").SetAsString(title);
  record_.FieldByName("Text").SetAsString(text);
  record_.Post();
  save_->setEnabled(row >= 0);
  print_->setEnabled(row >= 0);
}

void BasesWindow::ShowStatus() {
  QStringList parts;
  if (Indexing()) parts << QStringLiteral("Reading the bases...");
  // The hit count is shown only for a non-empty search field and not during indexing.
  if (!search_->text().isEmpty() && !Indexing()) {
    parts << (hit_count_ == 1 ? QStringLiteral("1 hit")
                              : QStringLiteral("%1 hits").arg(hit_count_));
  }
  if (!index_->Note().empty()) parts << FromUtf8(index_->Note());
  if (!skipped_.isEmpty()) parts << skipped_;
  status_->setText(parts.join(QStringLiteral("   ")));
}

void BasesWindow::SaveClick() {
  // The proposed file name comes from the record's title, and a cancelled dialog returns no path.
  std::optional<QString> path =
      dialogs_.AskSaveFileName(this, PlainFileName(record_.FieldByName("Titel").AsString()));
  if (!path) return;
  try {
    // Write errors are shown in an error box rather than passed on.
    WriteTextFile(WithDefaultExtension(*path),
                  ExportFileBytes(view_->StoredText(), setup_.home_page));
  } catch (const std::exception& e) {
    dialogs_.ShowError(this, QString::fromStdString(e.what()));
  }
}

void BasesWindow::PrintClick() {
  QPrinter printer(QPrinter::HighResolution);
  if (!dialogs_.AskPrinter(this, printer)) return;
  // The printout uses the same lines as the saved file, footer included.
  PrintLines(printer, ExportLines(view_->StoredText(), setup_.home_page), BufferFont());
}

}  // namespace hintarium
