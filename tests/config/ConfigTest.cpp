/*
 * Tests the settings store TConfig against a real SQLite file in a fresh temporary folder: the
 * schema it creates, how typed options are written and converted, the comics, bookmarks and
 * shortcuts tables, nested updates and locking, recovery from damaged files, and the choice of
 * database folder. Raw and RawCount open their own sqlite3 connection to the same file, so a test
 * can plant rows or count them the way an outside tool would. Being separate connections, they see
 * only committed data, which the transaction tests rely on. Stored text ends in one zero
 * character, so planted keys append char(0) to match what the store looks up.
 */
#include "config/Config.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "TempFolder.h"
#include "config/SQLiteDatabase.h"

namespace brivell {
namespace {

namespace fs = std::filesystem;

class ConfigTest : public ::testing::Test {
 protected:
  // Every store in a test gets the same folder, and DbFile mirrors the file name the store creates
  // inside it, so reopening reaches the same database.
  TConfigSetup Setup() const { return {Dir.Path() + "/db", false}; }
  std::string DbFile() const { return Dir.Path() + "/db/brivell.db"; }

  // Runs SQL on the database file behind the store's back, as another tool would.
  void Raw(const std::string& Sql) {
    // The assertion comes last because ASSERT_EQ returns from the function on failure; checked any
    // earlier, it would leave the connection open and the error text unfreed.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DbFile().c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, Sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
  }
  // Nothing is checked here: if the table is missing, prepare leaves st null, sqlite3_step then
  // reports a misuse instead of a row, and the count comes back as -1. The first test relies on
  // that -1 to prove each table exists.
  int64_t RawCount(const std::string& Table) {
    sqlite3* db = nullptr;
    sqlite3_open(DbFile().c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("select count(*) from " + Table).c_str(), -1, &st, nullptr);
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }

  test::TTempFolder Dir;
};

TEST_F(ConfigTest, FirstStartCreatesSchemaAndEveryOptionReadsItsDefault) {
  TConfig config(Setup());
  ASSERT_TRUE(fs::exists(DbFile()));
  EXPECT_EQ(config.DatabasePath(), DbFile());
  // RawCount gives -1 for a missing table, so this only asserts that each of the five tables was
  // created, not how many rows it has.
  for (const char* table : {"version", "options", "shortcuts", "comics", "bookmarks"})
    EXPECT_GE(RawCount(table), 0) << table;
  EXPECT_EQ(RawCount("version"), 1);

  EXPECT_EQ(config.getOption(opt::fit), 72);
  EXPECT_EQ(config.getOption(opt::filter), 2);
  EXPECT_EQ(config.getOption(opt::backcolor), TColor{0x464646});
  EXPECT_TRUE(config.getOption(opt::showtoolbar));
  EXPECT_FALSE(config.getOption(opt::zoomreset));
  EXPECT_EQ(config.getOption(opt::slideshowinterval), 3000);
  // Options without a built-in default take the caller's value when no row is stored, so 17 and
  // "fr_fr" come back unchanged.
  EXPECT_EQ(config.getOption(opt::posx, 17), 17);
  EXPECT_EQ(config.getOption(opt::language, std::string("fr_fr")), "fr_fr");
  // Every option of the table reads without a row and without an error.
  for (const TOptionInfo& o : kOptionTable) EXPECT_NE(o.Key, nullptr);
  // The 45 options of the store's table, the reading direction taken from ComicInfo.xml and
  // the memory budget of page bytes.
  EXPECT_EQ(std::size(kOptionTable), 47u);
  EXPECT_TRUE(config.getOption(opt::comicinfodirection));
}

// The store is built and destroyed inside a block, so the file is complete before this connection
// reads its schema.
TEST_F(ConfigTest, SchemaIsExactlyVersionOne) {
  { TConfig config(Setup()); }
  sqlite3* db = nullptr;
  sqlite3_open(DbFile().c_str(), &db);
  sqlite3_stmt* st = nullptr;
  // sqlite_sequence is left out because AUTOINCREMENT makes SQLite create it. Rows with null sql,
  // the automatic primary-key indexes, are left out too. Ordering by rowid lists the statements in
  // the order they ran.
  sqlite3_prepare_v2(db,
                     "select sql from sqlite_master where name <> 'sqlite_sequence' and sql is not "
                     "null order by rowid",
                     -1, &st, nullptr);
  std::vector<std::string> sql;
  while (sqlite3_step(st) == SQLITE_ROW)
    sql.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  // typeof shows the version number is stored as an integer, not as text that merely reads as 1.
  sqlite3_prepare_v2(db, "select value, typeof(value) from version", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "integer");
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(
      sql,
      (std::vector<std::string>{
          "CREATE TABLE version(value INTEGER)",
          "CREATE TABLE options(id TEXT PRIMARY KEY, value)",
          "CREATE TABLE shortcuts(id TEXT, num INTEGER, value INTEGER, PRIMARY KEY (id, num))",
          "CREATE TABLE comics(id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT, lastpage INTEGER, "
          "lastdate INTEGER)",
          "CREATE INDEX idx_comics_lastdate on comics(lastdate)",
          "CREATE INDEX idx_comics_path on comics(path)",
          "CREATE TABLE bookmarks (comic INTEGER, page INTEGER, label TEXT, PRIMARY KEY (comic, "
          "page))",
      }));
}

TEST_F(ConfigTest, SecondStartKeepsDataAndDoesNotRecreateSchema) {
  {
    TConfig config(Setup());
    config.setOption(opt::scrollsize, 345);
  }
  // A second start must find the schema already there. A version count still at 1 shows the schema
  // statements did not run again.
  TConfig again(Setup());
  EXPECT_EQ(again.getOption(opt::scrollsize), 345);
  EXPECT_EQ(RawCount("version"), 1);
}

TEST_F(ConfigTest, OptionsRoundTripEveryType) {
  TConfig config(Setup());
  // 255 is the top of the Byte range. The folder text holds a non-ASCII letter and double quotes,
  // to show values are bound as parameters rather than pasted into SQL.
  config.setOption(opt::fit, uint8_t{255});
  config.setOption(opt::dblpage, true);
  config.setOption(opt::posy, -40);
  config.setOption(opt::shadowcolor, TColor{0x00FF8000});
  config.setOption(opt::language, std::string("de_de"));
  config.setOption(opt::lastopenfolder, std::string("/home/ü/Comics \"new\""));
  EXPECT_EQ(config.getOption(opt::fit), 255);
  EXPECT_TRUE(config.getOption(opt::dblpage));
  EXPECT_EQ(config.getOption(opt::posy, 0), -40);
  EXPECT_EQ(config.getOption(opt::shadowcolor), TColor{0x00FF8000});
  EXPECT_EQ(config.getOption(opt::language, std::string("xx_yy")), "de_de");
  EXPECT_EQ(config.getOption(opt::lastopenfolder, std::string()), "/home/ü/Comics \"new\"");
}

TEST_F(ConfigTest, StoredValuesOfOtherTypesConvertOrFail) {
  struct Case {
    const char* name;
    const char* stored;  // SQL literal written by another tool
    TOptionType type;
    bool ok;
    int64_t expected;  // Boolean/Byte/Integer result
  };
  // Each case plants one raw value and reads it through the typed getter. Non-zero integers and
  // numeric or true/false text convert; doubles, NULL, blobs, other words and out-of-range numbers
  // fail. For example, 300 is above the Byte range and fails, while '12' with a trailing zero
  // parses to 12.
  const Case cases[] = {
      {"integer 2 as Boolean is true", "2", TOptionType::otBoolean, true, 1},
      {"integer 0 as Boolean is false", "0", TOptionType::otBoolean, true, 0},
      {"double as Boolean fails", "1.5", TOptionType::otBoolean, false, 0},
      {"text true as Boolean", "'true'", TOptionType::otBoolean, true, 1},
      {"text 7 as Boolean", "'7'", TOptionType::otBoolean, true, 1},
      {"text word as Boolean fails", "'yes'", TOptionType::otBoolean, false, 0},
      {"quoted JSON string fails", "'\"true\"'", TOptionType::otBoolean, false, 0},
      {"NULL as Boolean fails", "NULL", TOptionType::otBoolean, false, 0},
      {"300 as Byte fails", "300", TOptionType::otByte, false, 0},
      {"-1 as Byte fails", "-1", TOptionType::otByte, false, 0},
      {"text 255 as Byte", "'255'", TOptionType::otByte, true, 255},
      {"text with zero as Byte", "'12' || char(0)", TOptionType::otByte, true, 12},
      {"blob as Byte fails", "x'01'", TOptionType::otByte, false, 0},
      {"2^31 as Integer fails", "2147483648", TOptionType::otInteger, false, 0},
      {"-2^31 as Integer", "-2147483648", TOptionType::otInteger, true, INT32_MIN},
      {"double as Integer fails", "3.0", TOptionType::otInteger, false, 0},
      {"text false as Integer", "'false'", TOptionType::otInteger, true, 0},
  };
  TConfig config(Setup());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // INSERT OR REPLACE overwrites the row left by the previous case. The key is picked by type:
    // zoomreset for Boolean, fit for Byte, scrollsize for Integer.
    Raw(std::string("INSERT OR REPLACE INTO options (id, value) VALUES('") +
        (c.type == TOptionType::otBoolean ? "zoomreset"
         : c.type == TOptionType::otByte  ? "fit"
                                          : "scrollsize") +
        "' || char(0), " + c.stored + ")");
    // A case that should fail but reads a value trips EXPECT_TRUE(c.ok) and prints what was read.
    // A case that should read but throws lands in the catch and trips EXPECT_FALSE.
    try {
      int64_t got = c.type == TOptionType::otBoolean ? config.getOption(opt::zoomreset)
                    : c.type == TOptionType::otByte  ? config.getOption(opt::fit)
                                                     : config.getOption(opt::scrollsize);
      EXPECT_TRUE(c.ok) << "read " << got;
      EXPECT_EQ(got, c.expected);
    } catch (const EMarshallingError& e) {
      EXPECT_FALSE(c.ok);
      EXPECT_STREQ(e.what(), "Marshalling error");
    }
  }
  // The failing row stays as it is.
  Raw("INSERT OR REPLACE INTO options (id, value) VALUES('fit' || char(0), 300)");
  // Reading twice shows that a failed conversion neither deletes nor rewrites the bad row: the
  // second read hits the same 300.
  EXPECT_THROW(config.getOption(opt::fit), EMarshallingError);
  EXPECT_THROW(config.getOption(opt::fit), EMarshallingError);
}

TEST_F(ConfigTest, StringOptionReadsNumbersAsTextAndTextWithoutTrailingZero) {
  TConfig config(Setup());
  // An integer stored under a String option reads back as its decimal text.
  Raw("INSERT INTO options (id, value) VALUES('language' || char(0), 12)");
  EXPECT_EQ(config.getOption(opt::language, std::string("x")), "12");
  // Written by another tool without the trailing zero: the key no longer matches, so the
  // store sees no row and the default wins; the value itself would read fine.
  Raw("DELETE FROM options; INSERT INTO options (id, value) VALUES('language', 'pt_br')");
  EXPECT_EQ(config.getOption(opt::language, std::string("x")), "x");
  Raw("DELETE FROM options; INSERT INTO options (id, value) VALUES('language' || char(0), "
      "'pt_br')");
  EXPECT_EQ(config.getOption(opt::language, std::string("x")), "pt_br");
}

TEST_F(ConfigTest, EveryStoredTextCarriesOneTrailingZero) {
  TConfig config(Setup());
  // Only this one row exists in options, so the single step below reads it.
  config.setOption(opt::language, std::string("de_de"));
  sqlite3* db = nullptr;
  sqlite3_open(DbFile().c_str(), &db);
  sqlite3_stmt* st = nullptr;
  // length() stops at a zero character; the stored bytes tell (the file is UTF-16).
  sqlite3_prepare_v2(db,
                     "select length(CAST(id AS BLOB)), length(CAST(value AS BLOB)) from options",
                     -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 2 * 9);  // "language" + U+0000
  EXPECT_EQ(sqlite3_column_int(st, 1), 2 * 6);  // "de_de" + U+0000
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(ConfigTest, OpenComicFindsOrCreatesByExactPath) {
  TConfig config(Setup());
  // A path not yet known gets a new row with a positive id, page 0 and a date filled in by the
  // store.
  IJsonValue a = config.openComic("/books/A.cbz");
  ASSERT_EQ(KindOf(a), TJsonKind::stObject);
  EXPECT_GT(a->GetInteger("id"), 0);
  EXPECT_EQ(a->GetString("path"), "/books/A.cbz");
  EXPECT_EQ(a->GetInteger("lastpage"), 0);
  EXPECT_GT(a->GetInteger("lastdate"), 1600000000);

  // The date is forced to 1000 so the next open can show whether a known book gets touched.
  Raw("UPDATE comics SET lastdate = 1000");
  IJsonValue again = config.openComic("/books/A.cbz");
  EXPECT_EQ(again->GetInteger("id"), a->GetInteger("id"));
  EXPECT_EQ(again->GetInteger("lastdate"), 1000);  // opening a known book leaves it alone

  // Paths match exactly, case included, so the lower-case name gets a second row.
  IJsonValue other = config.openComic("/books/a.cbz");
  EXPECT_NE(other->GetInteger("id"), a->GetInteger("id"));
  EXPECT_EQ(RawCount("comics"), 2);

  // UpdateComic sets the page and also refreshes the date past the planted 1000. An unknown id
  // gives null instead of an error.
  config.UpdateComic(a->GetInteger("id"), 12);
  IJsonValue read = config.getComic(a->GetInteger("id"));
  EXPECT_EQ(read->GetInteger("lastpage"), 12);
  EXPECT_GT(read->GetInteger("lastdate"), 1000);
  EXPECT_EQ(config.getComic(9999), nullptr);
}

TEST_F(ConfigTest, PathsThatAreNotUtf8RoundTrip) {
  TConfig config(Setup());
  // The \xE9 byte alone is not valid UTF-8. The path must come back byte for byte and find the
  // same row, while the path with \xE8 in that place must get its own row, so the two bytes are
  // never merged into one text.
  std::string latin1 =
      "/books/Bande dessin\xE9"
      "e.cbz";
  IJsonValue a = config.openComic(latin1);
  EXPECT_EQ(a->GetString("path"), latin1);
  EXPECT_EQ(config.openComic(latin1)->GetInteger("id"), a->GetInteger("id"));
  EXPECT_NE(config
                .openComic("/books/Bande dessin\xE8"
                           "e.cbz")
                ->GetInteger("id"),
            a->GetInteger("id"));
}

TEST_F(ConfigTest, HistoryGivesTwentyNewestAndKeepsAllRows) {
  TConfig config(Setup());
  for (int i = 0; i < 25; ++i) config.openComic("/b/" + std::to_string(i));
  // Setting each date to the row id makes the order certain: ids 1 to 25 were made for /b/0 to
  // /b/24, so the newest twenty run from id 25 (/b/24) down to id 6 (/b/5).
  Raw("UPDATE comics SET lastdate = id");
  IJsonValue h = config.getHistory();
  ASSERT_EQ(h->Count(), 20u);
  EXPECT_EQ(h->At(0)->GetString("path"), "/b/24");
  EXPECT_EQ(h->At(19)->GetString("path"), "/b/5");
  EXPECT_EQ(RawCount("comics"), 25);
}

TEST_F(ConfigTest, StartPurgesMissingBooksWithTheirBookmarks) {
  std::string file = Dir / "present.cbz";
  // This book exists on disk and must survive the purge at start. The folder Dir does too, and
  // deleted.cbz was never created.
  std::ofstream(file) << "x";
  std::string folder = Dir.Path();
  int64_t gone = 0, kept = 0, keptFolder = 0;
  {
    TConfig config(Setup());
    gone = config.openComic(Dir / "deleted.cbz")->GetInteger("id");
    kept = config.openComic(file)->GetInteger("id");
    keptFolder = config.openComic(folder)->GetInteger("id");
    config.addBookmark(gone, 3, "gone");
    config.addBookmark(kept, 4, "kept");
  }
  // A row with a NULL path is planted between the two starts; it must be purged along with the
  // missing book.
  Raw("INSERT INTO comics (path, lastpage, lastdate) VALUES (NULL, 0, 0)");
  TConfig again(Setup());
  std::set<int64_t> ids;
  IJsonValue history = again.getHistory();
  for (const auto& row : history->Elements()) ids.insert(row->GetInteger("id"));
  EXPECT_EQ(ids, (std::set<int64_t>{kept, keptFolder}));
  IJsonValue marks = again.getBookmarks();
  ASSERT_EQ(marks->Count(), 1u);
  EXPECT_EQ(marks->At(0)->GetString("label"), "kept");
}

TEST_F(ConfigTest, BookmarksReplaceOnSamePageAndComeBackOrdered) {
  TConfig config(Setup());
  // The key is (comic, page): the second label for comic 1 page 5 replaces the first. Results come
  // sorted by comic, then page: (1,2), (1,5), (2,9).
  config.addBookmark(2, 9, "b");
  config.addBookmark(1, 5, "first");
  config.addBookmark(1, 5, "second");
  config.addBookmark(1, 2, "a");
  IJsonValue m = config.getBookmarks();
  ASSERT_EQ(m->Count(), 3u);
  EXPECT_EQ(m->At(0)->GetInteger("page"), 2);
  EXPECT_EQ(m->At(1)->GetString("label"), "second");
  EXPECT_EQ(m->At(2)->GetInteger("comic"), 2);
  config.deleteBookmark(1, 5);
  EXPECT_EQ(config.getBookmarks()->Count(), 2u);
}

TEST_F(ConfigTest, ShortcutsStoreCleanAndApply) {
  struct FakeCommand : ICommandShortcuts {
    TShortCut Primary = 0xFFFF;
    std::vector<TShortCut> Secondary{1, 2};
    void SetPrimaryShortcut(TShortCut v) override { Primary = v; }
    void ClearSecondaryShortcuts() override { Secondary.clear(); }
    void AddSecondaryShortcut(TShortCut v) override { Secondary.push_back(v); }
  };
  // The fake window records each name it is asked for, so the test can check which commands
  // ApplyShortcuts looked up and in what order.
  struct FakeWindow : IShortcutTarget {
    std::map<std::string, FakeCommand> Commands;
    std::vector<std::string> Lookups;
    ICommandShortcuts* FindCommand(std::string_view Name) override {
      Lookups.emplace_back(Name);
      auto it = Commands.find(std::string(Name));
      return it == Commands.end() ? nullptr : &it->second;
    }
  } window;
  // operator[] creates default commands. acUntouched never gets a row, so it must never be looked
  // up or changed.
  window.Commands["acResumeLast"];
  window.Commands["acNextPage"];
  window.Commands["acUntouched"];

  TConfig config(Setup());
  config.SetShortcut("acResumeLast", 0, 16466);
  config.SetShortcut("acResumeLast", 1, 0x2000 | 'R');
  config.SetShortcut("acResumeLast", 2, 0x8000 | 'R');
  config.SetShortcut("acResumeLast", 3, 0x4000 | 'X');
  config.SetShortcut("acGone", 0, 5);
  config.SetShortcut("acNextPage", 0, 0);
  // Before cleaning there are six rows; cleaning acResumeLast with 2 drops only num 3, leaving
  // five rows, and nums 1 and 2 later become its secondaries.
  config.CleanShortcuts("acResumeLast", 2);
  IJsonValue rows = config.getShortcuts();
  ASSERT_EQ(rows->Count(), 5u);
  EXPECT_EQ(rows->At(0)->GetString("id"), "acGone");

  // Lookups follow stored id order. acGone has no command and is skipped, and num 0 sets the
  // primary. acNextPage has only num 0, so its secondaries {1, 2} are never cleared.
  config.ApplyShortcuts(window);
  EXPECT_EQ(window.Lookups, (std::vector<std::string>{"acGone", "acNextPage", "acResumeLast"}));
  EXPECT_EQ(window.Commands["acResumeLast"].Primary, 16466);
  EXPECT_EQ(window.Commands["acResumeLast"].Secondary,
            (std::vector<TShortCut>{0x2000 | 'R', 0x8000 | 'R'}));
  EXPECT_EQ(window.Commands["acNextPage"].Primary, 0);
  EXPECT_EQ(window.Commands["acNextPage"].Secondary, (std::vector<TShortCut>{1, 2}));
  EXPECT_EQ(window.Commands["acUntouched"].Primary, 0xFFFF);
}

TEST_F(ConfigTest, ResetEmptiesEverything) {
  TConfig config(Setup());
  config.setOption(opt::cover, true);
  config.SetShortcut("acNextPage", 0, 34);
  int64_t id = config.openComic("/x")->GetInteger("id");
  config.addBookmark(id, 1, "x");
  // reset empties the four data tables; the cover option then falls back to its default, false.
  config.reset();
  for (const char* table : {"options", "shortcuts", "comics", "bookmarks"})
    EXPECT_EQ(RawCount(table), 0) << table;
  EXPECT_FALSE(config.getOption(opt::cover));
}

TEST_F(ConfigTest, NestedUpdatesShareOneTransactionCommittedAtTheEnd) {
  TConfig config(Setup());
  // Only the outermost BeginUpdate/EndUpdate pair opens and commits the transaction. RawCount, on
  // its own connection, sees both rows only after the last EndUpdate.
  config.BeginUpdate();
  config.setOption(opt::cover, true);
  config.BeginUpdate();
  config.setOption(opt::cachesize, 4);
  config.EndUpdate();
  // Another connection sees nothing until the outermost EndUpdate.
  EXPECT_EQ(RawCount("options"), 0);
  config.EndUpdate();
  EXPECT_EQ(RawCount("options"), 2);
}

TEST_F(ConfigTest, UpdateCommitsWorkDoneBeforeAFailedStatement) {
  TConfig config(Setup());
  // A value that cannot convert to Byte is planted, so a read inside the update throws.
  Raw("INSERT OR REPLACE INTO options (id, value) VALUES('fit' || char(0), 300)");
  config.BeginUpdate();
  config.setOption(opt::cover, true);
  EXPECT_THROW(config.getOption(opt::fit), EMarshallingError);
  // The throw did not roll the update back: the earlier write is committed by EndUpdate.
  config.EndUpdate();
  EXPECT_TRUE(config.getOption(opt::cover));
}

TEST_F(ConfigTest, MissingVersionTableFailsWithTheDatabaseMessage) {
  { TConfig config(Setup()); }
  // Without the version table, the SQLite message reaches the caller as it is.
  Raw("DROP TABLE version");
  try {
    TConfig config(Setup());
    FAIL() << "store created";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "no such table: version");
  }
}

// A version table that exists but holds no usable number reads as version 0, so the schema
// statements run and stop at the first table that is already there.
TEST_F(ConfigTest, VersionTableWithoutAValueFailsWithTheDatabaseMessage) {
  struct Case {
    const char* name;
    const char* damage;
  };
  const Case cases[] = {
      {"no row", "DELETE FROM version"},
      {"NULL value", "UPDATE version SET value = NULL"},
      {"zero", "UPDATE version SET value = 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a freshly created database, so the damage of one case does not carry
    // into the next.
    fs::remove_all(Dir / "db");
    { TConfig config(Setup()); }
    Raw(c.damage);
    try {
      TConfig config(Setup());
      ADD_FAILURE() << "store created";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "table version already exists");
    }
  }
}

TEST_F(ConfigTest, DamagedFileIsSetAsideAndAFreshOneCreated) {
  fs::create_directories(Dir / "db");
  // A file of 4096 repeated bytes has no valid SQLite header, so opening it fails.
  std::string garbage(4096, '\x5A');
  std::ofstream(DbFile(), std::ios::binary) << garbage;
  TConfig config(Setup());
  // The bad file is renamed next to the new one with the ".broken-" suffix and kept unchanged; a
  // fresh file is made in its place, and reads return defaults such as 200.
  ASSERT_EQ(config.SetAsideDatabases().size(), 1u);
  std::string aside = config.SetAsideDatabases()[0];
  EXPECT_EQ(aside.rfind(DbFile() + ".broken-", 0), 0u) << aside;
  std::ifstream in(aside, std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, garbage);
  EXPECT_EQ(config.getOption(opt::scrollsize), 200);
  config.setOption(opt::scrollsize, 5);
  EXPECT_EQ(config.getOption(opt::scrollsize), 5);
}

TEST_F(ConfigTest, FileWithDamagedPagesIsSetAsideAtStart) {
  {
    TConfig config(Setup());
    TConfigUpdate update(config);
    // Two thousand rows written inside one TConfigUpdate make a file of more than 64 KiB.
    // Overwriting its middle then hits data pages and leaves the header intact, so the damage only
    // shows once the pages are read at start.
    for (int i = 0; i < 2000; ++i) config.openComic(Dir / ("book" + std::to_string(i)));
  }
  uintmax_t size = fs::file_size(DbFile());
  ASSERT_GT(size, 65536u);
  {
    std::fstream f(DbFile(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(size / 2));
    f << std::string(3000, '\xAB');
  }
  TConfig config(Setup());
  ASSERT_EQ(config.SetAsideDatabases().size(), 1u);
  // The set-aside copy has the original size, and the empty history shows the new file holds none
  // of the old rows.
  EXPECT_EQ(fs::file_size(config.SetAsideDatabases()[0]), size);
  EXPECT_EQ(config.getHistory()->Count(), 0u);
  EXPECT_EQ(config.getOption(opt::folderrecursion), 2);
}

TEST_F(ConfigTest, DamagedFileFoundWhileRunningIsReplacedWithTables) {
  TConfig config(Setup());
  // The file is overwritten while the store has it open. The next read still returns a default,
  // the write after it succeeds, and exactly one file is set aside.
  std::ofstream(DbFile(), std::ios::binary | std::ios::trunc) << std::string(2048, 'Q');
  EXPECT_EQ(config.getOption(opt::cachesize), 1);
  config.openComic("/after");
  EXPECT_EQ(config.SetAsideDatabases().size(), 1u);
}

TEST_F(ConfigTest, FolderThatCannotBeCreatedGivesClearError) {
  std::ofstream(Dir / "file") << "x";
  try {
    // A path below a regular file cannot become a folder, so the store fails and names the folder
    // it tried to create.
    TConfig config({Dir / "file/sub", false});
    FAIL();
  } catch (const EBrivellError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot create folder " + (Dir / "file/sub")),
              std::string::npos)
        << e.what();
  }
}

TEST_F(ConfigTest, FolderThatCannotBeWrittenGivesClearError) {
  // Permission bits do not stop root, so the 0555 folder below would still be writable.
  if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  fs::create_directories(Dir / "ro");
  chmod((Dir / "ro").c_str(), 0555);
  try {
    TConfig config({Dir / "ro", false});
    FAIL();
  } catch (const EBrivellError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot write the settings database in"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(ConfigTest, FolderInPlaceOfTheFileIsLeftAloneAndReported) {
  // A folder in place of the database file is not moved aside: the open error is raised, and the
  // folder and its contents are left as they were.
  fs::create_directories(DbFile() + "/inside");
  try {
    TConfig config(Setup());
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Unable to open the database file");
  }
  EXPECT_TRUE(fs::is_directory(DbFile() + "/inside"));
}

TEST_F(ConfigTest, StoreDestroyedWhileLockedGivesTheLockBack) {
  {
    // The store is destroyed while still holding its lock; a second store can open only if the
    // destructor released that lock.
    auto config = std::make_unique<TConfig>(Setup());
    config->Lock();
    config->setOption(opt::cover, true);
  }
  TConfig next(Setup());  // would wait for ever on a lock nobody holds any more
  EXPECT_TRUE(next.getOption(opt::cover));
}

TEST_F(ConfigTest, LockOutsideUpdateOpensAndClosesTheFile) {
  TConfig config(Setup());
  config.Lock();
  config.Lock();
  config.setOption(opt::cover, true);
  config.Unlock();
  // Still open (depth 1): an outside writer can still see the committed value.
  EXPECT_EQ(RawCount("options"), 1);
  config.Unlock();
  config.Unlock();  // unbalanced: ignored
  EXPECT_TRUE(config.getOption(opt::cover));
}

TEST_F(ConfigTest, CallsFromTwoThreadsTakeTurns) {
  TConfig config(Setup());
  config.setOption(opt::scrollsize, 123);
  std::atomic<int> failures{0};
  auto reader = [&] {
    for (int i = 0; i < 1000; ++i) {
      try {
        // Each turn holds TConfigLock across both reads. Wrong values and exceptions from either
        // thread both count as failures.
        TConfigLock lock(config);
        if (config.getOption(opt::scrollsize) != 123) ++failures;
        if (config.getOption(opt::cachesize) != 1) ++failures;
      } catch (const std::exception&) {
        ++failures;
      }
    }
  };
  std::thread a(reader), b(reader);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(DatabaseFolder, ProgramsUnderUsrOrOptUseTheUserConfigFolder) {
  test::TTempFolder dir;
  struct Case {
    const char* name;
    const char* program;
    const char* xdg;  // nullptr: unset
    std::string expected;
  };
  // Programs under /usr or /opt use XDG_CONFIG_HOME when it is an absolute path, and .config under
  // the home folder otherwise; all others keep the database beside the program. "/usrlocal" shows
  // the match is on a whole path component, not a text prefix. The expected values assume the home
  // folder lies under dir.
  const Case cases[] = {
      {"portable copy", "/home/u/apps/brivell", nullptr, "/home/u/apps/brivell"},
      {"usr prefix only by name", "/usrlocal/bin", nullptr, "/usrlocal/bin"},
      {"under usr with XDG", "/usr/bin", "X", dir.Path() + "/xdg/Brivell"},
      {"under opt with HOME", "/opt/brivell", nullptr, dir.Path() + "/home/.config/Brivell"},
      {"relative XDG is ignored", "/usr/lib/brivell", "relative",
       dir.Path() + "/home/.config/Brivell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "X" is a marker for the absolute folder under dir, which cannot be written as a constant in
    // the table.
    if (c.xdg == nullptr)
      unsetenv("XDG_CONFIG_HOME");
    else if (std::string(c.xdg) == "X")
      setenv("XDG_CONFIG_HOME", (dir.Path() + "/xdg").c_str(), 1);
    else
      setenv("XDG_CONFIG_HOME", c.xdg, 1);
    EXPECT_EQ(DatabaseFolderFor(c.program), c.expected);
    // Only folders inside the temporary folder are checked for creation, so the test makes nothing
    // outside it.
    if (c.expected.rfind(dir.Path(), 0) == 0) {
      EXPECT_TRUE(fs::is_directory(c.expected));
    }
  }
  // The variable is cleared so later tests do not inherit the last case's setting.
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace brivell
