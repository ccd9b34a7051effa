/*
 * Tests the single-instance handshake inside one process: two SingleInstance objects with the same
 * title act as the running copy and a later one, and RunHintarium is started against a listening
 * object. Every title carries the test name and the process id, so parallel runs and a real copy
 * on the desktop use other socket names.
 */
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QWidget>

#include "app/startup.h"
#include "viewer/window_test_support.h"

namespace hintarium {
namespace {

// A title of its own, so that a copy of the program running on this desktop is not disturbed.
QString TestTitle(const char* name) {
  return QStringLiteral("Hintarium test %1 %2").arg(name).arg(getpid());
}

TEST(SingleInstanceTest, SecondCopyWakesTheFirst) {
  SingleInstance first(TestTitle("wake"));
  SingleInstance second(TestTitle("wake"));
  EXPECT_FALSE(first.ActivateRunningCopy());  // nobody runs yet
  ASSERT_TRUE(first.Listen());
  QSignalSpy woken(&first, &SingleInstance::activationRequested);
  EXPECT_TRUE(second.ActivateRunningCopy());
  // The signal arrives through the event loop, so the test waits for it instead of checking at
  // once.
  EXPECT_TRUE(WaitUntil([&] { return woken.count() == 1; }));

  SingleInstance other(TestTitle("other title"));
  EXPECT_FALSE(other.ActivateRunningCopy());
  EXPECT_TRUE(other.Listen());
}

TEST(SingleInstanceTest, NameLeftOverFromACrashedCopyIsTakenOver) {
  QString name = SingleInstance::ServerName(TestTitle("crashed"));
  // A plain name lives in the temporary folder, while a full path is used as it stands. The
  // ordinary file left at that path makes the first listen fail, and Listen has to remove it and
  // try again.
  QString path = name.contains(QLatin1Char('/')) ? name : QDir(QDir::tempPath()).filePath(name);
  QFile left_over(path);
  ASSERT_TRUE(left_over.open(QIODevice::WriteOnly));
  left_over.close();
  SingleInstance next(TestTitle("crashed"));
  EXPECT_FALSE(next.ActivateRunningCopy());
  EXPECT_TRUE(next.Listen());
}

TEST(SingleInstanceTest, SecondStartRaisesTheFirstCopyAndExitsWithoutAWindow) {
  QString title = TestTitle("start");
  SingleInstance first(title);
  ASSERT_TRUE(first.Listen());
  QWidget window;
  window.showMinimized();
  QObject::connect(&first, &SingleInstance::activationRequested, &window,
                   [&] { RestoreOrRaise(window); });
  int windows_before = static_cast<int>(QApplication::topLevelWidgets().size());

  // A start whose title is already taken must return 0 without adding a top-level widget, while
  // the first copy's window comes back from minimised.
  EXPECT_EQ(RunHintarium(StartMode::kWindows, title), 0);
  EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windows_before);
  EXPECT_TRUE(WaitUntil([&] { return !window.isMinimized(); }));
  EXPECT_TRUE(window.isVisible());
}

TEST(SingleInstanceTest, ServerNameHoldsTitleAndUser) {
  QString name =
      QFileInfo(SingleInstance::ServerName(QStringLiteral("Hintarium 09.2006"))).fileName();
  // The blank becomes an underscore and the dot stays.
  EXPECT_EQ(name, QStringLiteral("Hintarium_09.2006-uid%1").arg(getuid()));
  EXPECT_NE(name, SingleInstance::ServerName(QStringLiteral("Hintarium 10.2006")));
}

}  // namespace
}  // namespace hintarium
