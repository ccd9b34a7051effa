/*
 * Tests a table model that reads dataset rows on demand for a title grid, and the two-way link
 * between the grid, a text view and the dataset's current record. Each test builds an in-memory
 * issue table and wires it through one DataSource into the model, grid and view. The tests then
 * move either the grid or the dataset and check that the other side follows. They also count rows
 * read, check record positions and check the text shown.
 */
#include "viewer/dataset_table_model.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <iostream>

#include "viewer/dataset_text_view.h"
#include "viewer/title_grid.h"
#include "viewer/window_test_support.h"

namespace hintarium {
namespace {

// Builds `count` records titled "Title 000000" upwards with the text "Text of " plus the title,
// then opens the table so that it has a current record.
std::unique_ptr<MemoryDataset> Titles(int count) {
  std::vector<IssueRecord> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "Title %06d", i);
    records.emplace_back(title, "Text of " + std::string(title));
  }
  auto table = MakeIssueTable(records);
  table->Open();
  return table;
}

TEST(DatasetTableModelTest, HundredThousandTitlesAreReadOnDemand) {
  // With 100,000 records, reading every row on open would exceed the RowsRead bound checked below.
  auto table = Titles(100000);
  QElapsedTimer timer;
  timer.start();
  // The model and the text view share this one source, so a record move made by either reaches
  // both.
  DataSource source(*table);
  DatasetTableModel model(source, {{"Titel", QStringLiteral("PC Cheat Title")}});
  TitleGrid grid(model);
  DatasetTextView view(source, "Text");
  grid.resize(380, 418);
  grid.show();
  QApplication::processEvents();
  qint64 open_ms = timer.restart();
  EXPECT_EQ(model.rowCount(), 100000);
  // Only the rows the 418-pixel-high grid needs should have been read, so far fewer than all
  // 100,000.
  EXPECT_LT(model.RowsRead(), 1000);

  // Moves the dataset rather than the grid; the grid must follow to model row 99999, which is
  // 0-based, while RecNo is 1-based.
  table->Last();
  QApplication::processEvents();
  qint64 last_ms = timer.elapsed();
  EXPECT_EQ(grid.currentIndex().row(), 99999);
  EXPECT_EQ(model.data(model.index(99999, 0)).toString(), QStringLiteral("Title 099999"));
  EXPECT_EQ(view.toPlainText(), QStringLiteral("Text of Title 099999"));
  EXPECT_EQ(table->RecNo(), 100000);  // reading rows leaves the current record where it was
  // The jump to the end reads around the last rows only, so the count stays under 2000 rather than
  // growing toward 100,000.
  EXPECT_LT(model.RowsRead(), 2000);
  std::cout << "100,000 titles: page open " << open_ms << " ms, jump to the last row " << last_ms
            << " ms, " << model.RowsRead() << " rows read\n";
}

TEST(DatasetTableModelTest, GridAndDatasetFollowEachOther) {
  auto table = Titles(300);
  DataSource source(*table);
  DatasetTableModel model(source, {{"Titel", QStringLiteral("T")}});
  TitleGrid grid(model);
  DatasetTextView view(source, "Text");
  grid.resize(200, 200);
  grid.show();
  // Grid row 250 maps to RecNo 251 because grid rows count from 0 and records from 1.
  grid.setCurrentIndex(model.index(250, 0));
  EXPECT_EQ(table->RecNo(), 251);
  EXPECT_EQ(view.toPlainText(), QStringLiteral("Text of Title 000250"));
  // The opposite direction: record 7 becomes grid row 6.
  table->SetRecNo(7);
  EXPECT_EQ(grid.currentIndex().row(), 6);
  // Reading a far row for display must not move the current record, which stays at 7.
  EXPECT_EQ(model.data(model.index(299, 0)).toString(), QStringLiteral("Title 000299"));
  EXPECT_EQ(table->RecNo(), 7);

  // Appending and posting grows the model to 301 rows, and the grid moves to the new last row,
  // 300.
  table->Append();
  table->FieldByName("Titel").SetAsString("Added");
  table->Post();
  EXPECT_EQ(model.rowCount(), 301);
  EXPECT_EQ(model.data(model.index(300, 0)).toString(), QStringLiteral("Added"));
  EXPECT_EQ(grid.currentIndex().row(), 300);

  // A closed dataset shows no rows and an empty text view.
  table->Close();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(view.toPlainText(), QString());
}

TEST(SeekRecordTest, ReachesTheRecordFromAnyStart) {
  auto table = Titles(5000);
  // Each pair is a start RecNo and a target, covering both ends, short and long steps in each
  // direction, and no move at all.
  const std::vector<std::pair<int, int>> moves{{1, 5000},  {5000, 1},   {2500, 2510}, {2500, 2490},
                                               {1, 4000},  {4999, 100}, {2500, 2500}, {1, 1},
                                               {3000, 10}, {10, 3000}};
  for (auto [from, to] : moves) {
    table->SetRecNo(from);
    SeekRecord(*table, to);
    EXPECT_EQ(table->RecNo(), to) << from << " -> " << to;
    // Record N holds the title number N-1 padded to six digits, so target 2510 must read "Title
    // 002509".
    EXPECT_EQ(table->FieldByName("Titel").AsString(),
              QStringLiteral("Title %1").arg(to - 1, 6, 10, QLatin1Char('0')).toStdString());
  }
  SeekRecord(*table, 0);  // out of range: stays
  SeekRecord(*table, 5001);
  // The last move was 10 to 3000, and both out-of-range seeks left it there.
  EXPECT_EQ(table->RecNo(), 3000);
}

}  // namespace
}  // namespace hintarium
