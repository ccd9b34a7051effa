/*
 * Drives Tsend with in-memory issue tables and fake services. ReadingMail records the bytes of
 * each attachment at the moment Send receives the message, so tests can compare what the mail
 * client gets with what stays on disk afterwards. SendTest::Dialog opens a one-record table,
 * builds a dialog that writes into the fake folder, and calls FormShow directly. The cases cover
 * the whole request, the hand-off that runs on after the click, removal of old attachments, an
 * empty address, a missing mail client, file names made from titles, line breaking and the
 * viewer's choice of list.
 */
#include "viewer/send_dialog.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "viewer/attachment.h"
#include "viewer/cheat_export.h"
#include "viewer/flat_button.h"
#include "viewer/panel_status_bar.h"
#include "viewer/window_test_support.h"

namespace hintarium {
namespace {

// Keeps what the attachment held while the mail client had it.
class ReadingMail : public FakeMail {
 public:
  // The files are read before the message is passed on, so their bytes are recorded even for a
  // held or failing send.
  void Send(const MailMessage& message, Finished finished) override {
    for (const std::string& path : message.attachments) attachment_bytes.push_back(Read(path));
    FakeMail::Send(message, std::move(finished));
  }
  static std::string Read(const std::string& path) {
    QFile file(QString::fromStdString(path));
    // A file that cannot be opened reads as <missing>, which never matches expected content, so a
    // deleted attachment fails the comparison instead of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
  }
  std::vector<std::string> attachment_bytes;
};

class SendTest : public ::testing::Test {
 protected:
  std::unique_ptr<Tsend> Dialog(const std::string& title, const std::string& text) {
    // The table is kept in list_ because the dialog holds a reference to it for its whole life.
    list_ = MakeIssueTable({{title, text}});
    list_->Open();
    auto dialog = std::make_unique<Tsend>(*list_, mail_, fake_.dialogs, fake_.folder.path(),
                                          "https://www.hintarium.example/");
    // Called directly so Edit3 holds the title without the window being shown.
    dialog->FormShow();
    return dialog;
  }

  FakeServices fake_;
  ReadingMail mail_;
  std::unique_ptr<MemoryDataset> list_;
};

// Follows the text's last line; each footer line ends in CRLF, and the home page given to Dialog
// stands on a line of its own.
const char kFooter[] =
    " \r\n__________________________________\r\n \r\nTaken from Hintarium-DataBase 2005\r\n"
    "https://www.hintarium.example/\r\n__________________________________\r\n";

TEST_F(SendTest, SendsTheRequestAndKeepsTheAttachmentForTheMailClient) {
  auto dialog = Dialog("Quake", "iddqd\r\nidkfa");
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral(" Send Cheat to a friend"));
  EXPECT_EQ(dialog->Edit3()->text(), QStringLiteral("Quake"));
  EXPECT_EQ(dialog->Edit2()->text(), QStringLiteral("New Cheat from Hintarium"));
  EXPECT_EQ(dialog->StatusBar1()->PanelText(0), QStringLiteral(" "));
  EXPECT_EQ(dialog->SpeedButton2()->text(), QStringLiteral(" Send "));
  EXPECT_EQ(dialog->SpeedButton2()->toolTip(), QStringLiteral("Send to a friend"));
  dialog->Edit1()->setText(QStringLiteral("friend@mail.example"));
  dialog->SpeedButton2()->click();

  ASSERT_EQ(mail_.sent.size(), 1u);
  const MailMessage& message = mail_.sent[0];
  EXPECT_EQ(message.to, "friend@mail.example");
  EXPECT_EQ(message.subject, "New Cheat from Hintarium");
  EXPECT_EQ(message.body,
            "Hi i found this Cheat\non Hintarium-DataBase 2005\nhttps://www.hintarium.example/\n   "
            "\n   ");
  QString path = QDir(fake_.folder.path()).filePath(QStringLiteral("Quake.txt"));
  EXPECT_EQ(message.attachments, std::vector<std::string>{path.toStdString()});
  // The text's CRLF is kept and a closing CRLF is added before the footer: iddqd CRLF idkfa
  // becomes iddqd CRLF idkfa CRLF, then kFooter.
  const std::string bytes = std::string("iddqd\r\nidkfa\r\n") + kFooter;
  EXPECT_EQ(mail_.attachment_bytes, std::vector<std::string>{bytes});
  // The mail client reads the file when the user sends the mail, after xdg-email has ended.
  EXPECT_EQ(ReadingMail::Read(path.toStdString()), bytes);
  EXPECT_EQ(dialog->Edit1()->text(), QString());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(SendTest, TheHandOffRunsWhileTheWindowsWork) {
  mail_.hold = true;  // xdg-email still running
  mail_.result = MailResult::kLogonFailure;
  QWidget viewer;
  viewer.show();
  auto dialog = Dialog("Quake", "iddqd");
  // Reparenting with the dialog's own window flags keeps it a top-level window, while
  // parentWidget() becomes viewer, the widget the later error box is owned by.
  dialog->setParent(&viewer, dialog->windowFlags());
  dialog->Edit1()->setText(QStringLiteral("friend@mail.example"));
  dialog->SpeedButton2()->click();
  // The click came back with the hand-off still running: the dialog is closed, the windows
  // take input, and the attachment waits for the mail client.
  ASSERT_EQ(mail_.held.size(), 1u);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(viewer.isEnabled());
  const std::string path = mail_.sent[0].attachments[0];
  // The dialog is destroyed before the held send finishes, so the reporting callback must need
  // nothing from it.
  dialog.reset();
  mail_.FinishHeld();
  ASSERT_EQ(fake_.dialogs.messages.size(), 1u) << "the result is still reported";
  EXPECT_EQ(fake_.dialogs.messages[0].text, QStringLiteral("Error while trying to send email"));
  // The attachment is still on disk after the dialog is gone.
  EXPECT_EQ(ReadingMail::Read(path).substr(0, 7), "iddqd\r\n");
}

TEST_F(SendTest, AttachmentsOlderThanADayAreRemovedAtTheNextSend) {
  QDir folder(fake_.folder.path());
  auto write = [&](const QString& name, int age_hours) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.flush();
    // Modification times 48 and 20 hours back lie on either side of the one-day limit.
    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * age_hours),
                     QFileDevice::FileModificationTime);
  };
  write(QStringLiteral("Two days.txt"), 48);
  write(QStringLiteral("Last night.txt"), 20);
  auto dialog = Dialog("Quake", "iddqd");
  dialog->Edit1()->setText(QStringLiteral("friend@mail.example"));
  dialog->SpeedButton2()->click();
  // Only the 48-hour file is gone; the 20-hour file and the new Quake.txt remain, listed by name.
  EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name),
            (QStringList{"Last night.txt", "Quake.txt"}));
}

TEST_F(SendTest, EmptyAddressOnlySaysSo) {
  auto dialog = Dialog("Quake", "iddqd");
  // Shown so the status bar gets its real layout for the width checks below.
  dialog->show();
  dialog->SpeedButton2()->click();
  EXPECT_EQ(dialog->StatusBar1()->PanelText(0), QStringLiteral(" No Email!"));
  // The one panel reaches the window's edge, so the text is shown whole.
  auto* panel = dialog->StatusBar1()->findChild<QLabel*>();
  ASSERT_NE(panel, nullptr);
  // The panel is wide enough for the whole message, and its right edge lies within 4 pixels of the
  // dialog's right edge.
  EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()));
  EXPECT_GE(panel->mapTo(dialog.get(), panel->rect().topRight()).x(), dialog->width() - 4);
  EXPECT_TRUE(mail_.sent.empty());
  EXPECT_TRUE(dialog->isVisible());
  // Nothing is written to the folder when the address is missing.
  EXPECT_TRUE(QDir(fake_.folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(SendTest, NoMailClientShowsTheErrorAndStillCleansUp) {
  mail_.result = MailResult::kLogonFailure;
  // An empty text and a cleared subject still go out: the subject is empty, the attachment is the
  // footer alone, and the address is still cleared after the error box.
  auto dialog = Dialog("Quake", "");
  dialog->Edit1()->setText(QStringLiteral("friend@mail.example"));
  dialog->Edit2()->clear();
  dialog->SpeedButton2()->click();
  ASSERT_EQ(fake_.dialogs.messages.size(), 1u);
  EXPECT_EQ(fake_.dialogs.messages[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(fake_.dialogs.messages[0].text, QStringLiteral("Error while trying to send email"));
  EXPECT_EQ(fake_.dialogs.messages[0].icon, QMessageBox::Critical);
  EXPECT_EQ(mail_.sent[0].subject, "");
  EXPECT_EQ(mail_.attachment_bytes[0], kFooter);  // an empty text: the footer alone
  EXPECT_EQ(dialog->Edit1()->text(), QString());
}

TEST_F(SendTest, AttachmentNameNeverLeavesTheProgramFolder) {
  const std::string long_title(1000, 'x');
  // Each name keeps the title up to its last dot, turns characters that cannot stand in a file
  // name into underscores, and adds .txt; for example ../../etc/passwd keeps ../. before its last
  // dot, its slashes become underscores giving .._., and .txt follows.
  const std::vector<std::pair<std::string, QString>> cases{
      {"Quake", "Quake.txt"},
      {"Doom 3.Cheats", "Doom 3.txt"},
      {"v1.2 Patch.exe", "v1.2 Patch.txt"},
      {"..", "..txt"},
      {".", ".txt"},
      {"", ".txt"},
      {"../../etc/passwd", ".._..txt"},  // the part from the last dot on is the extension
      {"..\\..\\boot.ini", ".._.._boot.txt"},
      {"/abs/path", "_abs_path.txt"},
      {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h.txt"},
      {"tab\there\nnew\x7f", "tab_here_new_.txt"},
      {"Caf\xe9", "Caf\u00e9.txt"},
  };
  for (const auto& [title, expected] : cases) {
    EXPECT_EQ(AttachmentFileName(title), expected) << title;
  }
  QString long_name = AttachmentFileName(long_title);
  // Names stay within 255 UTF-8 bytes and still end in .txt, even for a 1000-character title.
  EXPECT_LE(long_name.toUtf8().size(), 255);
  EXPECT_TRUE(long_name.endsWith(QStringLiteral(".txt")));
  QString euro_name = AttachmentFileName(std::string(400, '\x80'));  // three UTF-8 bytes each
  EXPECT_LE(euro_name.toUtf8().size(), 255);

  // End to end: the file lies in the program folder, whatever the title holds.
  for (const std::string& title :
       {std::string("../../escape"), std::string("..\\x/y"), long_title}) {
    mail_.sent.clear();
    auto dialog = Dialog(title, "text");
    dialog->Edit1()->setText(QStringLiteral("friend@mail.example"));
    dialog->SpeedButton2()->click();
    ASSERT_EQ(mail_.sent.size(), 1u) << title;
    QFileInfo file(QString::fromStdString(mail_.sent[0].attachments[0]));
    // Absolute paths are compared, so the check holds whatever relative parts the title held.
    EXPECT_EQ(file.absolutePath(), QFileInfo(fake_.folder.path()).absoluteFilePath()) << title;
    // The file holds the record's text, whatever title gave it its name.
    EXPECT_EQ(mail_.attachment_bytes.back().substr(0, 6), "text\r\n") << title;
  }
}

TEST_F(SendTest, LongParagraphsAreBrokenAtTheEditorsWidth) {
  std::string paragraph;
  // One paragraph of 60 words, far wider than the editor.
  for (int i = 0; i < 60; ++i) paragraph += "word" + std::to_string(i) + " ";
  std::vector<std::string> lines =
      LayoutLines(paragraph + "\r\nshort", BufferFont(), kAttachmentEditorWidth);
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "short");
  std::string joined;
  // Joining every line except the last gives back the paragraph exactly, so breaking adds and
  // drops no characters, and each space stays after its word.
  for (size_t i = 0; i + 1 < lines.size(); ++i) joined += lines[i];
  EXPECT_EQ(joined, paragraph);  // broken, nothing lost
  EXPECT_EQ(lines[0].substr(0, 6), "word0 ");

  // Even with a width no line reaches, a 10000-character run with no break point is cut into
  // pieces of at most 4096: 4096, 4096 and 1808.
  std::vector<std::string> endless = LayoutLines(std::string(10000, 'x'), BufferFont(), 100000000);
  ASSERT_EQ(endless.size(), 3u);
  EXPECT_EQ(endless[0].size(), 4096u);
  EXPECT_EQ(endless[2].size(), 10000u - 2 * 4096u);
}

TEST_F(SendTest, ViewerButtonsChooseTheListToSendFrom) {
  TableShelf shelf;
  shelf.Put("News.mti", MakeIssueTable({{"PC title", "a"}}));
  shelf.Put("walks.mti", MakeIssueTable({{"Walk title", "b"}}));
  shelf.Put("kons.mti", MakeIssueTable({{"Console title", "c", "PS2"}}, true));
  TForm1 viewer(fake_.services, shelf.Opener());
  std::vector<QString> titles;
  // Runs for each modal dialog: it calls FormShow, records the title shown and returns 0.
  fake_.dialogs.on_modal = [&](QDialog& dialog) {
    auto& send = dynamic_cast<Tsend&>(dialog);
    send.FormShow();
    titles.push_back(send.Edit3()->text());
    return 0;
  };
  // Going by the expected titles, button 2 takes walks.mti, 3 takes kons.mti and 1 takes News.mti.
  viewer.Send2friendClick(2);
  EXPECT_EQ(viewer.SendListIndex, 2);
  viewer.Send2friendClick(3);
  viewer.Send2friendClick(1);
  EXPECT_EQ(titles, (std::vector<QString>{"Walk title", "Console title", "PC title"}));
}

}  // namespace
}  // namespace hintarium
