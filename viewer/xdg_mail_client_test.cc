#include "viewer/xdg_mail_client.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/scratch_folder.h"

namespace hintarium {
namespace {

// Puts a stand-in xdg-email first in PATH for one test: it writes its arguments, one per
// line, to args.txt and exits with the code in the file "code". PATH holds nothing else,
// so the real xdg-email is never run.
class MailClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path == nullptr ? "" : path;
    std::string script = folder_.Write(
        "bin/xdg-email", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                             folder_.path() + "/args.txt\"\nread code < \"" + folder_.path() +
                             "/code\"\nexit $code\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("PATH", (folder_ / "bin").c_str(), 1);
  }
  void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

  std::string Arguments() {
    std::ifstream in(folder_ / "args.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Sends, checks that Send returned before xdg-email ended, then runs the event loop until
  // the result arrives.
  MailResult SendAndWait(const MailMessage& message) {
    std::optional<MailResult> result;
    QEventLoop loop;
    XdgMail().Send(message, [&](MailResult finished) {
      result = finished;
      loop.quit();
    });
    if (!result) loop.exec();
    return *result;
  }

  ScratchFolder folder_;
  std::string saved_path_;
};

TEST_F(MailClientTest, HandsTheMessageToXdgEmail) {
  folder_.Write("code", "0\n");
  MailMessage message;
  message.to = "friend@example.org";
  message.subject = "$(id)";
  EXPECT_EQ(SendAndWait(message), MailResult::kSuccess);
  EXPECT_EQ(Arguments(), "--utf8\n--subject\n$(id)\n--to\nfriend@example.org\n");
  folder_.Write("code", "3\n");
  EXPECT_EQ(SendAndWait(message), MailResult::kLogonFailure);
  folder_.Write("code", "4\n");
  EXPECT_EQ(SendAndWait(message), MailResult::kFailure);
}

TEST_F(MailClientTest, ReturnsBeforeXdgEmailEnds) {
  // xdg-email waits for a file that only the event loop's turn below writes: Send must come
  // back while it still runs.
  folder_.Write("code", "0\n");
  std::string gate = folder_ / "gate";
  std::string script =
      folder_.Write("bin/xdg-email", "#!/bin/sh\nwhile [ ! -e \"" + gate +
                                         "\" ]; do command -p sleep 0.01; done\nexit 0\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::optional<MailResult> result;
  QEventLoop loop;
  XdgMail().Send(MailMessage{"friend@example.org", "s", "b", {}}, [&](MailResult finished) {
    result = finished;
    loop.quit();
  });
  EXPECT_FALSE(result.has_value());
  folder_.Write("gate", "");
  loop.exec();
  EXPECT_EQ(result, MailResult::kSuccess);
}

TEST_F(MailClientTest, NoXdgEmailIsALogonFailure) {
  std::filesystem::remove(folder_ / "bin/xdg-email");
  EXPECT_EQ(SendAndWait(MailMessage{"friend@example.org", "s", "b", {}}),
            MailResult::kLogonFailure);
}

}  // namespace
}  // namespace hintarium
