/*
 * Builds one content page of the viewer and handles its controls. A DataSource over the page's
 * dataset feeds both the grid's DatasetTableModel and the text view. Typing in the search field
 * moves the dataset with Locate, and grid clicks and keys update the status panels. Save and print
 * first copy the current text and footer into the hidden buffer; save then writes the stored
 * bytes, and print sends the buffer's lines to the printer. Each handler does its work inside
 * GuardedTable.
 */
#include "viewer/content_page.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPrinter>
#include <QTextEdit>

#include "data/text_codec.h"
#include "viewer/cheat_export.h"
#include "viewer/dataset_text_view.h"
#include "viewer/flat_button.h"
#include "viewer/guarded.h"
#include "viewer/panel_status_bar.h"
#include "viewer/save_folder.h"
#include "viewer/stored_text.h"
#include "viewer/title_grid.h"
#include "viewer/user_dialogs.h"

namespace hintarium {

ContentPage::ContentPage(Dataset& dataset, ContentPageSetup setup, PanelStatusBar& status,
                         UserDialogs& dialogs, std::string home_page, ContentPageHooks hooks,
                         QWidget* parent)
    : QWidget(parent),
      source_(std::make_unique<DataSource>(dataset)),
      setup_(std::move(setup)),
      status_(status),
      dialogs_(dialogs),
      home_page_(std::move(home_page)),
      hooks_(std::move(hooks)) {
  // Made in the body because it needs source_, which the initializer list has just created.
  model_ = std::make_unique<DatasetTableModel>(*source_, setup_.columns);

  reset_ = new FlatButton(QStringLiteral("\u00ab"), QStringLiteral("Show all"), this);
  reset_->setGeometry(6, 6, 22, 22);
  search_ = new QLineEdit(this);
  search_->setObjectName(setup_.edit_name);
  search_->setGeometry(30, 6, 356, 22);
  grid_ = new TitleGrid(*model_, this);
  grid_->setObjectName(setup_.grid_name);
  grid_->setGeometry(6, 32, 380, 418);
  // A single column fills the grid's width; with more columns, the first gets 250 pixels and the
  // last takes what is left.
  grid_->horizontalHeader()->setStretchLastSection(setup_.columns.size() == 1);
  if (setup_.columns.size() > 1) {
    grid_->setColumnWidth(0, 250);
    grid_->horizontalHeader()->setStretchLastSection(true);
  }

  save_ = new FlatButton(setup_.save_caption, QStringLiteral("Save as *.Txt"), this);
  print_ = new FlatButton(setup_.print_caption, setup_.print_hint, this);
  send_ = new FlatButton(QStringLiteral("-[ Send2friend ]-"), QStringLiteral("Send Cheat"), this);
  credits_ = new FlatButton(QStringLiteral("-[ Credits ]-"), QStringLiteral("Credits"), this);
  int x = 392;
  // Four buttons 99 pixels wide and 100 apart, at x = 392, 492, 592 and 692.
  for (FlatButton* button : {save_, print_, send_, credits_}) {
    button->setGeometry(x, 5, 99, 24);
    x += 100;
  }
  view_ = new DatasetTextView(*source_, "Text", this);
  view_->setObjectName(setup_.view_name);
  view_->setGeometry(392, 32, 399, 418);
  // Never shown: it holds the export lines for printing, and its font is the one PrintLines
  // receives.
  buffer_ = new QTextEdit(this);
  buffer_->setObjectName(setup_.buffer_name);
  buffer_->setFont(BufferFont());
  buffer_->setAcceptRichText(false);
  buffer_->hide();

  connect(search_, &QLineEdit::textChanged, this, &ContentPage::SearchChange);
  connect(reset_, &QToolButton::clicked, this, &ContentPage::ResetClick);
  // A click always refreshes the system panel; the arrow keys do so only on a page whose system
  // comes from the record.
  connect(grid_, &TitleGrid::cellClicked, this, [this] { GridFeedback(true); });
  connect(grid_, &TitleGrid::keyDown, this, [this] { GridFeedback(setup_.system_from_record); });
  connect(grid_, &TitleGrid::keyUp, this, [this] { GridFeedback(setup_.system_from_record); });
  connect(save_, &QToolButton::clicked, this, &ContentPage::SaveClick);
  connect(print_, &QToolButton::clicked, this, &ContentPage::PrintClick);
  connect(send_, &QToolButton::clicked, this, [this] {
    if (hooks_.send) hooks_.send();
  });
  connect(credits_, &QToolButton::clicked, this, [this] {
    if (hooks_.credits) hooks_.credits();
  });
}

QList<QWidget*> ContentPage::FocusOrder() const {
  return {search_, reset_, grid_, save_, print_, send_, credits_, view_};
}

ContentPage::~ContentPage() {
  // The controls hold the model and the data source; they go first.
  delete grid_;
  delete view_;
}

Dataset& ContentPage::dataset() const { return source_->dataset(); }

void ContentPage::SearchChange() {
  GuardedTable(dialogs_, this, dataset(), [this] {
    // Skipped unless the dataset is browsing. The field's UTF-8 text is converted to Windows-1252
    // to match the stored titles.
    if (!source_->Browsing()) return;
    std::string text = Utf8ToCp1252(search_->text().toStdString());
    dataset().Locate("TITEL", {Value::Text(text)}, kLocateCaseInsensitive | kLocatePartialKey);
  });
}

void ContentPage::ResetClick() {
  GuardedTable(dialogs_, this, dataset(), [this] {
    if (source_->Browsing()) dataset().First();
    // When the field held text, clearing it fires textChanged, so SearchChange runs once more with
    // an empty text.
    search_->clear();
  });
}

void ContentPage::GridFeedback(bool with_system) {
  GuardedTable(dialogs_, this, dataset(), [&] {
    if (!dataset().Active()) return;
    Field* selected = dataset().FindField(grid_->SelectedField());
    status_.SetPanelText(2, selected ? FromStored(selected->AsString()) : QString());
    // Example: record 3 of 40 shows "Cheat 3 / 40".
    status_.SetPanelText(
        0, QStringLiteral("Cheat %1 / %2").arg(dataset().RecNo()).arg(dataset().RecordCount()));
    if (!with_system) return;
    QString system = setup_.system_text;
    if (setup_.system_from_record) system += FromStored(dataset().FieldByName("System").AsString());
    status_.SetPanelText(1, system);
  });
}

void ContentPage::FillBuffer() {
  buffer_->setPlainText(ExportLines(view_->StoredText(), home_page_).join(QLatin1Char('\n')));
}

void ContentPage::SaveClick() {
  GuardedTable(dialogs_, this, dataset(), [this] {
    QString proposed;
    // A title is proposed only when a record is current; otherwise the dialog starts with an empty
    // name.
    if (dataset().Active() && dataset().RecNo() > 0)
      proposed = PlainFileName(dataset().FieldByName("TITEL").AsString());
    std::optional<QString> path =
        dialogs_.AskSaveFileName(window(), hooks_.save_folder->Proposal(proposed));
    if (!path) return;
    FillBuffer();
    // The file gets the stored Windows-1252 bytes, not the buffer's text. A cancelled dialog has
    // already returned above, before anything was written.
    WriteTextFile(WithDefaultExtension(*path), ExportFileBytes(view_->StoredText(), home_page_));
    buffer_->document()->setModified(false);
    // Reached only if the write did not throw; the path is remembered as chosen, without the added
    // extension.
    hooks_.save_folder->Remember(*path);
  });
}

void ContentPage::PrintClick() {
  GuardedTable(dialogs_, this, dataset(), [this] {
    QPrinter printer(QPrinter::HighResolution);
    if (!dialogs_.AskPrinter(window(), printer)) return;
    FillBuffer();
    // The buffer's text is split back into lines at the breaks FillBuffer joined them with.
    PrintLines(printer, buffer_->toPlainText().split(QLatin1Char('\n')), buffer_->font());
  });
}

}  // namespace hintarium
