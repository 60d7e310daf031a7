/*
 * Implements the persistent store over one SQLite file that is open only while the store is
 * locked. Lock and Unlock nest through a counter: the outermost Lock takes the thread mutex and
 * the system lock and opens the file, and the outermost Unlock drops the prepared statements,
 * closes the file and releases both. BeginUpdate and EndUpdate add one transaction that nested
 * pairs share. Each public operation wraps itself in Locked or Updating, so an exception still
 * unwinds the nesting. A file SQLite reports as corrupt or not a database is renamed aside and
 * replaced by a fresh one, both when it is opened and during start-up.
 */
#include "config/Config.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <type_traits>

#include "config/SQLiteDatabase.h"
#include "gettext/ProgramFolder.h"
#include "gettext/Translate.h"

namespace brivell {

namespace fs = std::filesystem;

namespace {

// Set only after StartUp has succeeded. The destructor clears it only while it still points to
// that store, so a store created later stays registered.
std::atomic<TConfig*> GInstance{nullptr};

// The statements of the store, exactly as the database has always been written with.
constexpr const char* kSchema[] = {
    "CREATE TABLE version(value INTEGER)",
    "INSERT INTO version(value) VALUES(1)",
    "CREATE TABLE options(id TEXT PRIMARY KEY, value)",
    "CREATE TABLE shortcuts(id TEXT, num INTEGER, value INTEGER, PRIMARY KEY (id, num))",
    "CREATE TABLE comics(id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT, lastpage INTEGER, "
    "lastdate INTEGER)",
    "CREATE INDEX idx_comics_lastdate on comics(lastdate)",
    "CREATE INDEX idx_comics_path on comics(path)",
    "CREATE TABLE bookmarks (comic INTEGER, page INTEGER, label TEXT, PRIMARY KEY (comic, page))",
};
// Tells a database that already has tables from a new, empty one. The version row is read only
// when this query finds a row.
constexpr const char* kFindOptionsTable =
    "SELECT * FROM sqlite_master WHERE type='table' and name = 'options'";
constexpr const char* kReadVersion = "select value from version";
constexpr const char* kReadOption = "select value from options where id = ?";
constexpr const char* kWriteOption = "INSERT OR REPLACE INTO options (id, value) VALUES(?, ?)";
constexpr const char* kGetShortcuts = "select id, num, value from shortcuts order by id, num";
constexpr const char* kWriteShortcut =
    "INSERT OR REPLACE INTO shortcuts (id, num, value) VALUES(?, ?, ?)";
constexpr const char* kCleanShortcuts = "delete from shortcuts where id = ? and num > ?";
constexpr const char* kFindComic = "SELECT * FROM comics where path = ?";
// strftime("%s") stores whole seconds since the Unix epoch, the value getHistory orders by.
constexpr const char* kInsertComic =
    "INSERT INTO comics (path, lastpage, lastdate) VALUES (?, 0, strftime(\"%s\"))";
constexpr const char* kLastInsertComic = "select * from comics where id = last_insert_rowid()";
constexpr const char* kGetComic = "SELECT * FROM comics where id = ?";
constexpr const char* kGetHistory = "SELECT * FROM comics ORDER BY lastdate desc LIMIT 20";
constexpr const char* kUpdateComic =
    "UPDATE comics SET lastpage = ?, lastdate = strftime(\"%s\") WHERE id = ?";
constexpr const char* kDeleteComics = "delete from comics";
constexpr const char* kDeleteBookmarks = "delete from bookmarks";
constexpr const char* kDeleteOptions = "delete from options";
constexpr const char* kDeleteShortcuts = "delete from shortcuts";
constexpr const char* kAddBookmark =
    "INSERT OR REPLACE INTO bookmarks (comic, page, label) VALUES(?, ?, ?)";
constexpr const char* kDeleteBookmark = "delete from bookmarks where comic = ? and page = ?";
constexpr const char* kGetBookmarks = "SELECT * FROM bookmarks order by comic, page";
constexpr const char* kListComics = "select id, path from comics";
constexpr const char* kPurgeComic = "delete from comics where id = ?";
constexpr const char* kPurgeBookmarks = "delete from bookmarks where comic = ?";

// SQLite's result codes SQLITE_CORRUPT and SQLITE_NOTADB, the only two that make the store set a
// file aside.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

// Succeeds when the folder exists or could be made. A plain file of that name leaves no directory
// and is reported as such.
void EnsureFolder(const std::string& Folder) {
  std::error_code ec;
  if (fs::is_directory(Folder, ec)) return;
  fs::create_directories(Folder, ec);
  if (ec || !fs::is_directory(Folder))
    throw EBrivellError("Cannot create folder " + Folder + ": " +
                        (ec ? ec.message() : std::string("a file of that name exists")));
}

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Renames a damaged database (and any journal beside it) to "<name>.broken-<UTC time>" so
// that a fresh file can take its place; the user's old file is kept.
std::string SetAside(const std::string& Path) {
  std::string target = Path + ".broken-" + Timestamp();
  std::error_code ec;
  // Two set-asides within the same second would collide, so a counter is appended: name.broken-T,
  // then name.broken-T-1, name.broken-T-2 and so on.
  for (int n = 1; fs::exists(target, ec); ++n)
    target = Path + ".broken-" + Timestamp() + "-" + std::to_string(n);
  if (std::rename(Path.c_str(), target.c_str()) != 0)
    throw EBrivellError("Cannot set aside the damaged database " + Path + ": " +
                        std::strerror(errno));
  // Journal files move with the damaged file so that none of them stays beside the fresh file
  // under its name. A failed rename here is ignored because the main file has already moved.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::string side = Path + suffix;
    if (fs::exists(side, ec)) std::rename(side.c_str(), (target + suffix).c_str());
  }
  return target;
}

}  // namespace

std::string DatabaseFolderFor(const std::string& ProgramFolder) {
  std::string probe = ProgramFolder + "/";
  // The added slash makes "/usr" itself match while "/usrlocal" does not. Any other program folder
  // keeps the database beside the program.
  if (probe.rfind("/usr/", 0) != 0 && probe.rfind("/opt/", 0) != 0) return ProgramFolder;
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_CONFIG_HOME is ignored and HOME is tried instead. With neither usable, the
  // program folder is returned and no folder is created.
  if (xdg && *xdg == '/')
    base = xdg;
  else if (home && *home)
    base = std::string(home) + "/.config";
  else
    return ProgramFolder;
  std::string folder = base + "/Brivell";
  EnsureFolder(folder);
  return folder;
}

// ---- scoped helpers ----

template <typename F>
auto TConfig::Locked(F&& Body) {
  // Runs Body between Lock and Unlock and returns its result. On an exception the lock is given
  // back quietly, so the caller sees Body's error rather than one from closing the file.
  Lock();
  if constexpr (std::is_void_v<decltype(Body())>) {
    try {
      Body();
    } catch (...) {
      UnlockQuietly();
      throw;
    }
    Unlock();
  } else {
    // This branch needs Body's result type to be default-constructible and assignable.
    decltype(Body()) result;
    try {
      result = Body();
    } catch (...) {
      UnlockQuietly();
      throw;
    }
    Unlock();
    return result;
  }
}

template <typename F>
void TConfig::Updating(F&& Body) {
  // Same pattern with BeginUpdate and EndUpdate; EndUpdateQuietly lets Body's exception be the one
  // that escapes.
  BeginUpdate();
  try {
    Body();
  } catch (...) {
    EndUpdateQuietly();
    throw;
  }
  EndUpdate();
}

// ---- life ----

TConfig::TConfig(TConfigSetup Setup) : FSetup(std::move(Setup)), FMutex(kConfigLockName) {
  try {
    StartUp();
  } catch (const EDatabaseError& e) {
    // A file whose pages are damaged opens but fails the start-up reads, and would stop the
    // program at every start: keep it aside and start once more on a fresh file.
    if (e.Code() != kSqliteCorrupt && e.Code() != kSqliteNotADb) throw;
    // By the time a damaged-file error reaches this point, the Updating wrappers have ended the
    // transaction and unlocked, so the file is closed before SetAside renames it. A failure of the
    // second StartUp propagates.
    FSetAside.push_back(SetAside(DatabasePath()));
    StartUp();
  }
  // Published only after start-up succeeds, so Instance never returns a store whose constructor
  // threw.
  GInstance.store(this);
}

void TConfig::StartUp() {
  // Schema creation, the purge and the language read share one transaction; CreateSchema's own
  // Updating nests inside it.
  Updating([&] {
    CreateSchema();
    PurgeMissingComics();
    if (FSetup.LoadLanguage) {
      TCountryInfo info;
      // With no stored language, the user's locale is used.
      info.parse(getOption(opt::language, UserCountryInfo().toString()));
      LoadCatalogue(info, CatalogueFolders());
    }
  });
}

std::vector<std::string> TConfig::CatalogueFolders() const {
  return FSetup.CatalogueFolders.empty() ? brivell::CatalogueFolders() : FSetup.CatalogueFolders;
}

TConfig::~TConfig() {
  TConfig* self = this;
  // Statements, the transaction and the connection are dropped before the locks are released, so
  // nothing touches the file after the lock is given back.
  GInstance.compare_exchange_strong(self, nullptr);
  ReleaseCommands();
  Ftransaction.reset();
  FDB.reset();
  // A store destroyed while its owner still holds the lock (a Lock without its Unlock) gives
  // the system lock back and leaves its own mutex unowned.
  if (FMutextCount > 0) FMutex.Release();
  for (; FMutextCount > 0; --FMutextCount) FThreadLock.unlock();
}

TConfig* TConfig::Instance() {
  return GInstance.load();
}

// Computed at every open, so the folder check or creation happens again each time the store opens.
std::string TConfig::DatabasePath() const {
  std::string folder;
  if (!FSetup.DatabaseFolder.empty()) {
    folder = FSetup.DatabaseFolder;
    EnsureFolder(folder);
  } else {
    folder = DatabaseFolderFor(ProgramFolder());
  }
  return folder + "/" + kDatabaseFileName;
}

// ---- locking ----

IDBConnection TConfig::OpenDatabase() {
  std::string path = DatabasePath();
  auto open = [&] {
    try {
      return TDBSQLiteConnection::Create(JsonObjectOf({"databasename", path}));
    } catch (const EDatabaseError&) {
      std::string folder = fs::path(path).parent_path().string();
      // The error is rewritten only when the folder is not writable and the file does not exist
      // yet, so SQLite would have had to create it. Otherwise SQLite's own error passes on
      // unchanged.
      if (::access(folder.c_str(), W_OK) != 0 && !fs::exists(path))
        throw EBrivellError("Cannot write the settings database in " + folder + ": " +
                            std::strerror(errno));
      throw;
    }
  };
  IDBConnection db = open();
  // A damaged file can still open, so the probe's code decides. The old connection is dropped
  // before the rename, and FSchemaPending makes Lock give the fresh file its tables.
  int probe = static_cast<TDBSQLiteConnection&>(*db).ProbeSchema();
  if (probe == kSqliteNotADb || probe == kSqliteCorrupt) {
    db.reset();
    FSetAside.push_back(SetAside(path));
    db = open();
    FSchemaPending = true;
  }
  return db;
}

void TConfig::Lock() {
  // The thread mutex comes first; only the outermost Lock then takes the system lock and opens the
  // file. Each failure undoes exactly what was taken before it.
  FThreadLock.lock();
  if (FMutextCount == 0) {
    try {
      FMutex.Acquire();
    } catch (...) {
      FThreadLock.unlock();
      throw;
    }
    try {
      FDB = OpenDatabase();
    } catch (...) {
      FDB.reset();
      FMutex.Release();
      FThreadLock.unlock();
      throw;
    }
  }
  ++FMutextCount;
  if (FSchemaPending) {
    // A damaged file was just replaced by an empty one: give it its tables at once.
    FSchemaPending = false;
    try {
      CreateSchema();
    } catch (...) {
      UnlockQuietly();
      throw;
    }
  }
}

void TConfig::ReleaseCommands() {
  for (IDBCommand* c : {&FReadOption, &FWriteOption, &FWriteShortcut, &FCleanShortcuts, &FGetComic,
                        &FFindComic, &FGetHistory, &FInsertComic, &FLastInsertComic, &FUpdateComic,
                        &FAddBookmark, &FDeleteBookmark, &FGetBookmarks})
    c->reset();
}

void TConfig::Unlock() {
  // An Unlock without a matching Lock does nothing and leaves the thread mutex alone.
  if (FMutextCount <= 0) return;
  if (--FMutextCount == 0) {
    // Prepared statements and the transaction belong to this connection, so they must go before it
    // closes. The next lock period prepares them again.
    ReleaseCommands();
    Ftransaction.reset();
    IDBConnection db = std::move(FDB);
    try {
      if (db) db->Close();
    } catch (...) {
      db.reset();
      FMutex.Release();
      FThreadLock.unlock();
      throw;
    }
    db.reset();
    FMutex.Release();
  }
  FThreadLock.unlock();
}

void TConfig::UnlockQuietly() noexcept {
  try {
    Unlock();
  } catch (const std::exception&) {
    // Unlock has given the lock back before raising; there is no caller to tell.
  }
}

void TConfig::BeginUpdate() {
  Lock();
  try {
    // Only the first BeginUpdate starts a transaction; nested ones only raise FCount. Each one
    // still takes its own Lock, which its EndUpdate undoes.
    if (!Ftransaction) Ftransaction = FDB->StartTransaction(nullptr);
  } catch (...) {
    UnlockQuietly();
    throw;
  }
  ++FCount;
}

void TConfig::EndUpdate() {
  // An EndUpdate without a BeginUpdate returns without unlocking. The transaction ends only at the
  // outermost EndUpdate; inner ones just release their Lock.
  if (FCount <= 0) return;
  if (--FCount == 0) {
    IDBContext t = std::move(Ftransaction);
    try {
      t->End();
    } catch (...) {
      t.reset();
      UnlockQuietly();
      throw;
    }
  }
  Unlock();
}

void TConfig::EndUpdateQuietly() noexcept {
  try {
    EndUpdate();
  } catch (const std::exception&) {
    // EndUpdate has unlocked before raising.
  }
}

// Prepares Sql into Field once per lock period, and ReleaseCommands empties these fields again.
// FirstOne is true for the lookups whose result is tested as one row or null.
IDBCommand& TConfig::Cached(IDBCommand& Field, const char* Sql, bool FirstOne) {
  if (!Field) Field = FDB->Prepare(Sql, FirstOne, false);
  return Field;
}

// ---- options ----

IJsonValue TConfig::ReadOptionRow(const char* Key) {
  return Locked([&] { return Cached(FReadOption, kReadOption, true)->Run({Key}); });
}

void TConfig::WriteOption(const char* Key, const IJsonValue& Value) {
  Locked([&] { Cached(FWriteOption, kWriteOption, false)->Run({Key, Value}); });
}

// ---- shortcuts ----

IJsonValue TConfig::getShortcuts() {
  return Locked([&] { return FDB->Prepare(kGetShortcuts)->Run(nullptr); });
}

void TConfig::SetShortcut(std::string_view Id, int32_t Num, TShortCut Value) {
  Locked([&] { Cached(FWriteShortcut, kWriteShortcut, false)->Run({Id, Num, int{Value}}); });
}

void TConfig::CleanShortcuts(std::string_view Name, int32_t Num) {
  Locked([&] { Cached(FCleanShortcuts, kCleanShortcuts, false)->Run({Name, Num}); });
}

// ---- history ----

IJsonValue TConfig::openComic(const std::string& Path) {
  return Locked([&] {
    // Lookup, insert and read-back run under one lock on one connection, which last_insert_rowid
    // needs to return the row just inserted. A known book's row is returned without touching
    // lastdate.
    IJsonValue row = Cached(FFindComic, kFindComic, true)->Run({Path});
    if (row) return row;
    Cached(FInsertComic, kInsertComic, false)->Run({Path});
    return Cached(FLastInsertComic, kLastInsertComic, true)->Run(nullptr);
  });
}

IJsonValue TConfig::getComic(int64_t Id) {
  return Locked([&] { return Cached(FGetComic, kGetComic, true)->Run({Id}); });
}

IJsonValue TConfig::getHistory() {
  return Locked([&] { return Cached(FGetHistory, kGetHistory, false)->Run(nullptr); });
}

void TConfig::UpdateComic(int64_t Id, int32_t Page) {
  Locked([&] { Cached(FUpdateComic, kUpdateComic, false)->Run({Page, Id}); });
}

void TConfig::clearHistory() {
  Updating([&] {
    // These statements are not cached. Both deletes share one transaction, which is the caller's
    // when nested, as in reset.
    FDB->Prepare(kDeleteComics)->Run(nullptr);
    FDB->Prepare(kDeleteBookmarks)->Run(nullptr);
  });
}

// ---- bookmarks ----

void TConfig::addBookmark(int64_t Comic, int32_t Page, const std::string& Caption) {
  Locked([&] { Cached(FAddBookmark, kAddBookmark, false)->Run({Comic, Page, Caption}); });
}

void TConfig::deleteBookmark(int64_t Comic, int32_t Page) {
  Locked([&] { Cached(FDeleteBookmark, kDeleteBookmark, false)->Run({Comic, Page}); });
}

IJsonValue TConfig::getBookmarks() {
  return Locked([&] { return Cached(FGetBookmarks, kGetBookmarks, false)->Run(nullptr); });
}

// ---- whole store ----

void TConfig::reset() {
  Updating([&] {
    clearHistory();
    FDB->Prepare(kDeleteOptions)->Run(nullptr);
    FDB->Prepare(kDeleteShortcuts)->Run(nullptr);
  });
}

void TConfig::CreateSchema() {
  Updating([&] {
    int64_t version = 0;
    if (FDB->Prepare(kFindOptionsTable, true, false)->Run(nullptr)) {
      // An empty version table gives no row: that reads as version 0 like a NULL value.
      IJsonValue row = FDB->Prepare(kReadVersion, true, false)->Run(nullptr);
      version = row ? AsInteger(row->Get("value")) : 0;
    }
    // Version 0 runs every schema statement; it covers a new file, a missing version row and a
    // NULL value. Any positive version leaves the existing tables untouched.
    if (version <= 0)
      for (const char* sql : kSchema) FDB->RunScript(sql);
  });
}

void TConfig::PurgeMissingComics() {
  Updating([&] {
    // The delete statements are prepared only when a missing book is found, and an empty path
    // counts as missing. Example: for rows "/a.cbz" (present) and "", only the second row and its
    // bookmarks are deleted.
    IJsonValue rows = FDB->Prepare(kListComics)->Run(nullptr);
    IDBCommand deleteComic, deleteBookmarks;
    for (const auto& row : rows->Elements()) {
      std::string path = row->GetString("path");
      std::error_code ec;
      if (!path.empty() && fs::exists(path, ec)) continue;  // an existing file or folder
      IJsonValue id = row->Get("id");
      if (!deleteComic) deleteComic = FDB->Prepare(kPurgeComic);
      if (!deleteBookmarks) deleteBookmarks = FDB->Prepare(kPurgeBookmarks);
      deleteComic->Run({id});
      deleteBookmarks->Run({id});
    }
  });
}

// ---- applying to the window ----

void TConfig::ApplyShortcuts(IShortcutTarget& Target) {
  // Rows arrive ordered by id and then num, so the target is looked up once per run of equal ids.
  // Rows of an id the target does not know are skipped.
  IJsonValue rows = getShortcuts();
  ICommandShortcuts* command = nullptr;
  std::string previous;
  bool first = true;
  for (const auto& row : rows->Elements()) {
    std::string id = row->GetString("id");
    if (first || id != previous) {
      command = Target.FindCommand(id);
      previous = id;
      first = false;
    }
    if (!command) continue;
    int64_t num = row->GetInteger("num"), value = row->GetInteger("value");
    if (num < 0 || value < 0 || value > 0xFFFF) continue;  // not a shortcut this program wrote
    if (num == 0) {
      command->SetPrimaryShortcut(static_cast<TShortCut>(value));
    } else {
      // The first secondary (num 1) clears the defaults, so stored secondaries replace them rather
      // than add to them. Example: rows (x,0,A), (x,1,B), (x,2,C) give primary A and secondaries B
      // and C.
      if (num == 1) command->ClearSecondaryShortcuts();
      command->AddSecondaryShortcut(static_cast<TShortCut>(value));
    }
  }
}

}  // namespace brivell
