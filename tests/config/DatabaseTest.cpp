#include "config/SQLiteDatabase.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "TempFolder.h"
#include "base/Utf.h"

namespace brivell {
namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Db = TDBSQLiteConnection::Create(JsonObjectOf({"databasename", Dir / "t.db", "other", 1}));
    Db->RunScript("CREATE TABLE t(a, b, c)");
  }
  test::TTempFolder Dir;
  IDBConnection Db;
};

TEST_F(DatabaseTest, ResultShapes) {
  EXPECT_EQ(Db->Prepare("INSERT INTO t VALUES(?, ?, ?)")->Run({1, "x", 2.5}), nullptr);
  EXPECT_EQ(Db->Prepare("SELECT * FROM t WHERE a = 99", true, false)->Run(nullptr), nullptr);
  IJsonValue none = Db->Prepare("SELECT * FROM t WHERE a = 99")->Run(nullptr);
  ASSERT_EQ(KindOf(none), TJsonKind::stArray);
  EXPECT_EQ(none->Count(), 0u);

  IJsonValue rows = Db->Prepare("SELECT a, b AS bee, c, NULL AS n FROM t")->Run(nullptr);
  ASSERT_EQ(rows->Count(), 1u);
  IJsonValue row = rows->At(0);
  EXPECT_EQ(KindOf(row->Get("a")), TJsonKind::stInt);
  EXPECT_EQ(row->GetString("bee"), "x");
  EXPECT_EQ(KindOf(row->Get("c")), TJsonKind::stDouble);
  EXPECT_TRUE(row->Has("n"));
  EXPECT_EQ(KindOf(row->Get("n")), TJsonKind::stNull);

  IJsonValue arr = Db->Prepare("SELECT a, b FROM t", true, true)->Run(nullptr);
  ASSERT_EQ(KindOf(arr), TJsonKind::stArray);
  EXPECT_EQ(arr->At(0)->AsInteger(), 1);
  EXPECT_EQ(arr->At(1)->AsString(), "x");
  EXPECT_EQ(Db->Options()->GetString("databasename"), Dir / "t.db");
  EXPECT_EQ(Db->Options()->GetInteger("other"), 1);
}

TEST_F(DatabaseTest, TextsCarryATrailingZeroAndReadBackUnchanged) {
  const char* texts[] = {"", "abc", "naïve ☃ 𝄞", "line\nbreak"};
  IDBCommand ins = Db->Prepare("INSERT INTO t(a, b) VALUES(?, ?)");
  // length() stops at a zero character: the stored bytes show the trailing one.
  IDBCommand sel =
      Db->Prepare("SELECT b, length(CAST(b AS BLOB)) / 2 AS len, b = ? AS same FROM t WHERE a = ?",
                  true, false);
  int i = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ins->Run({i, text});
    IJsonValue r = sel->Run({text, i});
    EXPECT_EQ(r->GetString("b"), text);
    EXPECT_EQ(r->GetInteger("len"), static_cast<int64_t>(Utf8ToUtf16(text).size()) + 1);
    EXPECT_EQ(r->GetInteger("same"), 1);
    ++i;
  }
  // Text written without the zero by another tool reads as it is; text with an inner zero
  // reads up to it.
  Db->RunScript("INSERT INTO t(a, b) VALUES(100, 'plain'), (101, 'ab' || char(0) || 'cd')");
  EXPECT_EQ(sel->Run({"x", 100})->GetString("b"), "plain");
  EXPECT_EQ(sel->Run({"x", 101})->GetString("b"), "ab");
}

TEST_F(DatabaseTest, RerunWithFewerNamedParametersLeavesTheRestNull) {
  IDBCommand ins = Db->Prepare("INSERT INTO t VALUES(:a, :b, ?)");
  ins->Run(JsonObjectOf({"a", 1, "b", "one", "zzz", 5}));
  ins->Run(JsonObjectOf({"a", 2}));
  IJsonValue rows = Db->Prepare("SELECT a, b, c FROM t ORDER BY a", false, true)->Run(nullptr);
  ASSERT_EQ(rows->Count(), 2u);
  EXPECT_EQ(rows->At(0)->At(1)->AsString(), "one");
  EXPECT_EQ(KindOf(rows->At(0)->At(2)), TJsonKind::stNull);  // the bare ? got nothing
  EXPECT_EQ(KindOf(rows->At(1)->At(1)), TJsonKind::stNull);  // not the earlier "one"
}

TEST_F(DatabaseTest, ParameterForms) {
  struct Case {
    const char* name;
    IJsonValue params;
    size_t rowsAdded;
    TJsonKind resultKind;
  };
  const Case cases[] = {
      {"positional list", JsonArrayOf({1, 2, 3}), 1, TJsonKind::stNull},
      {"shorter list runs per element", JsonArrayOf({1, 2}), 2, TJsonKind::stArray},
      {"list of sets", JsonArrayOf({JsonArrayOf({1, 2, 3}), JsonArrayOf({4, 5, 6})}), 2,
       TJsonKind::stArray},
      {"first element an array", JsonArrayOf({JsonArrayOf({1, 2, 3}), 2, 3}), 3,
       TJsonKind::stArray},
      {"single scalar binds the first", JsonInt(7), 1, TJsonKind::stNull},
      {"null binds nothing", nullptr, 1, TJsonKind::stNull},
      {"empty list runs nothing", JsonArray(), 0, TJsonKind::stArray},
  };
  IDBCommand ins = Db->Prepare("INSERT INTO t VALUES(?, ?, ?)");
  IDBCommand count = Db->Prepare("SELECT count(*) AS n FROM t", true, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t before = count->Run(nullptr)->GetInteger("n");
    IJsonValue r = ins->Run(c.params);
    EXPECT_EQ(KindOf(r), c.resultKind);
    if (c.resultKind == TJsonKind::stArray) {
      EXPECT_EQ(r->Count(), c.rowsAdded);
    }
    EXPECT_EQ(count->Run(nullptr)->GetInteger("n") - before, static_cast<int64_t>(c.rowsAdded));
  }
}

TEST_F(DatabaseTest, BindingByValueKind) {
  auto blob = std::make_shared<TDBBinary>(std::vector<uint8_t>{0, 1, 2, 255});
  Db->Prepare("INSERT INTO t VALUES(?, ?, ?)")->Run({true, TCurrency{12500}, blob});
  Db->Prepare("INSERT INTO t VALUES(?, ?, ?)")->Run({false, JsonObject(), JsonArrayOf({1})});
  IJsonValue rows =
      Db->Prepare("SELECT a, typeof(a) AS ta, b, typeof(b) AS tb, c, typeof(c) AS tc FROM t")
          ->Run(nullptr);
  IJsonValue r = rows->At(0);
  EXPECT_EQ(r->GetString("ta"), "integer");
  EXPECT_EQ(r->GetInteger("a"), 1);
  EXPECT_EQ(r->GetString("tb"), "real");
  EXPECT_EQ(r->Get("b")->AsDouble(), 1.25);
  EXPECT_EQ(r->GetString("tc"), "blob");
  auto* back = dynamic_cast<IDBBlob*>(r->Get("c").get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Stream(), blob->Stream());
  EXPECT_EQ(r->Get("c")->AsString(), "[BINARY]");
  EXPECT_EQ(r->Get("c")->AsInteger(), 4);
  EXPECT_EQ(r->Get("c")->AsJson(), "\"AAEC/w==\"");
  EXPECT_EQ(rows->At(1)->GetInteger("a"), 0);
  EXPECT_EQ(rows->At(1)->GetString("tb"), "null");  // objects and arrays stay NULL
  EXPECT_EQ(rows->At(1)->GetString("tc"), "null");
}

TEST_F(DatabaseTest, ErrorsCarrySQLiteMessages) {
  try {
    Db->Prepare("SELEC nonsense");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos) << e.what();
  }
  Db->RunScript("CREATE TABLE u(k PRIMARY KEY)");
  IDBCommand ins = Db->Prepare("INSERT INTO u VALUES(?)");
  ins->Run({1});
  EXPECT_THROW(ins->Run({1}), EDatabaseError);
  EXPECT_NO_THROW(ins->Run({2}));  // the failed run left the command usable
  try {
    TDBSQLiteConnection::Create(JsonObjectOf({"databasename", Dir / "missing/dir/x.db"}));
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Unable to open the database file");
  }
  EXPECT_STREQ(SQLiteOpenErrorText(26), "File opened that is not a database file");
  EXPECT_EQ(SQLiteOpenErrorText(27), nullptr);
}

TEST_F(DatabaseTest, ScopeCommitsOrRollsBackWhenReleased) {
  IDBCommand ins = Db->Prepare("INSERT INTO t(a) VALUES(?)");
  IDBCommand count = Db->Prepare("SELECT count(*) AS n FROM t", true, false);
  {
    IDBContext ok = Db->StartTransaction(nullptr);
    ins->Run({1}, ok);
  }
  EXPECT_EQ(count->Run(nullptr)->GetInteger("n"), 1);
  Db->RunScript("CREATE TABLE u(k PRIMARY KEY)");
  IDBCommand bad = Db->Prepare("INSERT INTO u VALUES(?)");
  {
    IDBContext scope = Db->StartTransaction(JsonString("IMMEDIATE"));
    ins->Run({2}, scope);
    bad->Run({1}, scope);
    EXPECT_THROW(bad->Run({1}, scope), EDatabaseError);
    EXPECT_TRUE(scope->RollbackPending());
  }
  EXPECT_EQ(count->Run(nullptr)->GetInteger("n"), 1);
  EXPECT_THROW(Db->StartTransaction(JsonString("SIDEWAYS")), EDatabaseError);
}

TEST_F(DatabaseTest, CloseReportsStatementsStillAlive) {
  IDBCommand c = Db->Prepare("SELECT 1");
  EXPECT_THROW(Db->Close(), EDatabaseError);
  c.reset();
  EXPECT_NO_THROW(Db->Close());
}

// Holds an exclusive lock on File from a child process, then lets it go: after HoldMs, or,
// with HoldMs < 0, once a byte arrives on ReleaseFd (so a slow machine cannot end the hold
// before the waiting side has given up).
pid_t HoldExclusiveLock(const std::string& File, int HoldMs, int ReadyFd, int ReleaseFd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(File.c_str(), &db);
    sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    char ok = 1;
    if (write(ReadyFd, &ok, 1) != 1) _exit(2);
    if (HoldMs >= 0) {
      usleep(static_cast<useconds_t>(HoldMs) * 1000);
    } else {
      // A minute at most, should the test end without releasing.
      pollfd release{ReleaseFd, POLLIN, 0};
      if (poll(&release, 1, 60000) != 1 || read(ReleaseFd, &ok, 1) != 1) _exit(3);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(0);
  }
  return pid;
}

TEST_F(DatabaseTest, BusyDatabaseIsWaitedForThenFails) {
  // All rows, not "firstone": a first-row command stays positioned on its row and so keeps
  // the file's shared lock until its next run, which would keep the other process out.
  IDBCommand reader = Db->Prepare("SELECT count(*) AS n FROM t");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = HoldExclusiveLock(Dir / "t.db", 300, fds[1]);
  char ok = 0;
  ASSERT_EQ(read(fds[0], &ok, 1), 1);
  // The other process holds the exclusive lock until it commits: a result (rather than
  // "database is locked") shows the command waited for it.
  EXPECT_EQ(reader->Run(nullptr)->At(0)->GetInteger("n"), 0);
  int status = 0;
  waitpid(pid, &status, 0);

  // Held until the command has failed: the busy limit (5 s of waiting) decides, not the
  // machine's speed.
  int release[2];
  ASSERT_EQ(pipe(release), 0);
  pid = HoldExclusiveLock(Dir / "t.db", -1, fds[1], release[0]);
  ASSERT_EQ(read(fds[0], &ok, 1), 1);
  auto start = std::chrono::steady_clock::now();
  try {
    reader->Run(nullptr);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "database is locked");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
  ASSERT_EQ(write(release[1], &ok, 1), 1);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(release[0]);
  close(release[1]);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace brivell
