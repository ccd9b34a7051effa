/*
 * Tests sessions: lookup and its errors, temporary databases and their open counts, automatic
 * names per owner, handles shared between databases, and how long the global manager lives. Error
 * texts carry the component name, the message and the native error code. The session list is
 * process-wide, so the tests share the default session, and the last test leaves it active.
 */
#include "edb/container/easy_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "edb/container/easy_database.h"
#include "edb/container/pfs_test_util.h"
#include "edb/container/plain_file_system.h"
#include "edb/container/tbl_exception.h"

namespace hintarium::edb {
namespace {

using namespace pfs_test;

TEST(EasySession, SessionNamesAndTemporaryDatabases) {
  // An unknown name raises 1072, while "" and "default" both resolve to the default session.
  EXPECT_EQ(MessageOf([] { Sessions().GetSession("Nope"); }),
            "Invalid session name 'Nope' - Native error: 01072");
  EXPECT_EQ(&Sessions().GetSession(""), &Sessions().DefaultSession());
  EXPECT_EQ(&Sessions().GetSession("default"), &Sessions().DefaultSession());

  TEasySession session("EasySession1");
  // A new session has an empty session name, so Open fails with 1076.
  EXPECT_EQ(MessageOf([&] { session.Open(); }),
            "EasySession1: Session name missing - Native error: 01076");
  EXPECT_EQ(MessageOf([&] { session.SetSessionName("DEFAULT"); }),
            "EasySession1: Duplicate session name 'DEFAULT' - Native error: 01075");
  session.SetSessionName("Work");
  session.SetKeepConnections(false);
  // Opening a non-default session opens the default session too.
  session.Open();
  EXPECT_TRUE(Sessions().DefaultSession().Active());
  EXPECT_EQ(MessageOf([&] { session.SetSessionName("Other"); }),
            "EasySession1: Cannot perform this operation on an active session - Native error: "
            "01073");

  // No database is named "memory", so a temporary one is made and opened.
  TEasyDatabase* temporary = session.OpenDatabase("memory", "");
  EXPECT_TRUE(temporary->Temporary());
  EXPECT_TRUE(temporary->Connected());
  // The second open finds the same temporary regardless of case, which raises its count to 2.
  EXPECT_EQ(session.OpenDatabase("MEMORY", ""), temporary);
  EXPECT_EQ(temporary->OpenCount(), 2);
  session.CloseDatabase(temporary);
  EXPECT_EQ(session.Databases().size(), 1u);
  // KeepConnections is false, so at count 0 the temporary is freed and leaves Databases().
  session.CloseDatabase(temporary);  // freed
  EXPECT_TRUE(session.Databases().empty());

  // A user's database of that name is the one opened; a second name is refused.
  TEasyDatabase mine("Mine");
  mine.SetSessionName("work");
  mine.SetDatabaseName("memory");
  // "work" names session "Work", so the user's database is opened instead of a temporary.
  EXPECT_EQ(session.OpenDatabase("Memory", ""), &mine);
  TEasyDatabase clash("Clash");
  clash.SetSessionName("Work");
  // Database names are unique within a session regardless of case.
  EXPECT_EQ(MessageOf([&] { clash.SetDatabaseName("MEMORY"); }),
            "Clash: Duplicate database name 'MEMORY' - Native error: 01082");
  EXPECT_EQ(MessageOf([&] { mine.SetDatabaseName("x"); }),
            "Mine: Cannot perform this operation on an open database - Native error: 01080");
  // A location open in the default session can't be taken by this one.
  ScratchFolder dir;
  TEasyDatabase in_default("InDefault"), in_work("InWork");
  in_default.SetDatabaseName(dir / "");
  in_work.SetSessionName("Work");
  in_work.SetDatabaseName(dir / "");
  in_default.Open();
  // The directory's manager already belongs to the default session, so the "Work" database is
  // refused with 1084.
  EXPECT_EQ(MessageOf([&] { in_work.Open(); }),
            "InWork: Database handle owned by a different session - Native error: 01084");
  EXPECT_FALSE(in_work.Connected());
  in_default.Close();
  // Closing the session closes its databases, mine included.
  session.Close();
  EXPECT_FALSE(mine.Connected());
}

TEST(EasySession, AutomaticNamesPerOwner) {
  // Only the addresses matter: they serve as the two owners.
  int form1 = 0, form2 = 0;
  TEasySession a("EasySession1", &form1);
  TEasyDatabase database("Db", &form1);
  a.SetAutoSessionName(true);
  // rfind at position 0 returns 0 exactly when the name starts with the prefix.
  EXPECT_EQ(a.SessionName().rfind("EasySession1_", 0), 0u);
  // The owner's database took the generated name.
  EXPECT_EQ(database.SessionName(), a.SessionName());
  EXPECT_EQ(MessageOf([&] { a.SetSessionName("x"); }),
            "EasySession1: Cannot modify SessionName while AutoSessionName is enabled - Native "
            "error: 01074");
  EXPECT_EQ(MessageOf([&] { TEasySession b("EasySession2", &form1); }),
            "EasySession2: Cannot add a session to the form or data-module while session '" +
                a.SessionName() + "' has AutoSessionName enabled - Native error: 01079");
  // Another owner may use automatic names too, and it gets a different number.
  TEasySession c("EasySession1", &form2);
  c.SetAutoSessionName(true);
  EXPECT_NE(c.SessionName(), a.SessionName());
}

TEST(EasySession, SharedHandleOutlivesItsLender) {
  ScratchFolder dir;
  TEasyDatabase lender("Lender"), borrower("Borrower");
  for (TEasyDatabase* database : {&lender, &borrower}) {
    database->SetHandleShared(true);
    database->SetDatabaseName(dir / "");  // a shared handle may share a name
  }
  lender.Open();
  borrower.Open();
  EXPECT_EQ(borrower.Handle(), lender.Handle());
  EXPECT_TRUE(borrower.HandleBorrowed());
  // The lender closes, but the borrower keeps the manager, so Count stays at 1.
  lender.Close();
  ASSERT_TRUE(borrower.Connected());
  EXPECT_EQ(TEasyDatabaseManager::Count(), 1u);
  EXPECT_TRUE(borrower.Handle()->FileExists("nothing", kStoreModeDefault) == false);
  borrower.Close();
  EXPECT_EQ(TEasyDatabaseManager::Count(), 0u);
}

TEST(EasySession, DefaultSessionManagerExistsOnlyWhileTheDefaultSessionIsActive) {
  Sessions().DefaultSession().Open();
  EXPECT_NO_THROW(GlobalSessionManager());
  Sessions().DefaultSession().Close();
  EXPECT_EQ(MessageOf([] { GlobalSessionManager(); }),
            "EasyTable Engine is not initialized - Native error: 01077");
  // Reopens the default session so that it is left active for the rest of the process.
  Sessions().DefaultSession().Open();
}

}  // namespace
}  // namespace hintarium::edb
