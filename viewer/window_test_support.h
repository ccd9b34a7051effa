#pragma once

// Fixtures shared by the window tests: recording dialogs, issue tables in memory, and the
// services of the windows with recording fakes.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/exception.h"
#include "data/memory_dataset.h"
#include "platform/fake_mail.h"
#include "platform/fake_process_control.h"
#include "platform/fake_registry.h"
#include "platform/fake_shell.h"
#include "platform/fake_window_finder.h"
#include "platform/settings.h"
#include "viewer/issue_tables.h"
#include "viewer/user_dialogs.h"
#include "viewer/viewer_window.h"

namespace hintarium {

// Answers every dialog as told and records what was asked.
class RecordingDialogs : public UserDialogs {
 public:
  struct Message {
    QString caption, text;
    QMessageBox::Icon icon;
  };

  std::optional<QString> AskSaveFileName(QWidget*, const QString& proposed) override {
    proposed_names.push_back(proposed);
    return save_answer;
  }
  bool AskPrinter(QWidget*, QPrinter& printer) override {
    if (pdf_path.isEmpty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf_path);
    printer_doc_name_before = printer.docName();
    return true;
  }
  void ShowMessage(QWidget*, const QString& caption, const QString& text,
                   QMessageBox::Icon icon) override {
    messages.push_back({caption, text, icon});
  }
  int RunModal(QDialog& dialog) override {
    modal_titles.push_back(dialog.windowTitle());
    return on_modal ? on_modal(dialog) : QDialog::Rejected;
  }

  std::optional<QString> save_answer;
  std::vector<QString> proposed_names;
  QString pdf_path;  // empty: the print dialog is cancelled
  QString printer_doc_name_before;
  std::vector<Message> messages;
  std::vector<QString> modal_titles;
  std::function<int(QDialog&)> on_modal;
};

// A record of an issue table: title, text, and for console tables the system.
struct IssueRecord {
  IssueRecord(std::string t, std::string x, std::string s = "")
      : title(std::move(t)), text(std::move(x)), system(std::move(s)) {}
  std::string title;
  std::string text;
  std::string system;
};

inline std::unique_ptr<MemoryDataset> MakeIssueTable(const std::vector<IssueRecord>& records,
                                                     bool console = false) {
  std::vector<MemoryDataset::FieldDef> fields{{"Titel", FieldKind::String, 81},
                                              {"Text", FieldKind::Memo, 0},
                                              {"Date", FieldKind::DateTime, 0},
                                              {"Seite", FieldKind::String, 10}};
  if (console) {
    fields.push_back({"System", FieldKind::String, 20});
    fields.push_back({"art", FieldKind::String, 20});
  }
  auto table = std::make_unique<MemoryDataset>(fields);
  for (const IssueRecord& record : records) {
    std::vector<Value> values{Value::Text(record.title), Value::Text(record.text),
                              Value::DateTime(38961.0), Value::Text("1")};
    if (console) {
      values.push_back(Value::Text(record.system));
      values.push_back(Value::Text("Cheat"));
    }
    table->AddRecord(std::move(values));
  }
  return table;
}

// Hands out prepared tables by file name, opened, as the program's opener does.
class TableShelf {
 public:
  void Put(const std::string& name, std::unique_ptr<MemoryDataset> table) {
    tables_[name] = std::move(table);
  }
  IssueTableOpener Opener() {
    return [this](const std::string& name) -> std::unique_ptr<Dataset> {
      auto found = tables_.find(name);
      if (found == tables_.end()) throw Exception("Cannot open table " + name);
      std::unique_ptr<Dataset> table = std::move(found->second);
      tables_.erase(found);
      table->Open();
      return table;
    };
  }

 private:
  std::map<std::string, std::unique_ptr<MemoryDataset>> tables_;
};

// The services of the windows, with fakes, and a program folder of its own.
struct FakeServices {
  FakeServices()
      : services{settings, registry, processes, windows, shell, mail, dialogs, folder.path()} {}

  Settings settings;
  FakeRegistry registry;
  FakeProcessControl processes;
  FakeWindowFinder windows;
  FakeShell shell;
  FakeMail mail;
  RecordingDialogs dialogs;
  QTemporaryDir folder;
  WindowServices services;
};

// Lets queued events run until `done` holds (or a generous limit passes).
inline bool WaitUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace hintarium
