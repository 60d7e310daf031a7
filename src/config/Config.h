#pragma once
// TConfig: the reader's one persistent store. Every option, the user's keyboard shortcuts,
// the reading history and the bookmarks live in the SQLite file "brivell.db".
//
// The database is open only while the store is locked: the outermost Lock takes the
// system-wide lock (TSystemLock, shared by every running instance) and opens the file, the
// outermost Unlock closes it and gives the lock back. Every operation locks around itself;
// callers lock only to group several operations (TConfigLock, TConfigUpdate). Statements an
// operation runs repeatedly are prepared once per lock period.
//
// Threads: one store per process, used from the user-interface thread. An in-process mutex
// keeps a stray call from another thread from corrupting the nesting state; it simply waits.
// Errors: EDatabaseError with SQLite's message, EMarshallingError ("Marshalling error") for a
// stored option of the wrong type, EBrivellError for folders and the lock file.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config/Database.h"
#include "config/JsonMarshaller.h"
#include "config/Options.h"
#include "config/SettingsWindow.h"
#include "config/SystemLock.h"

namespace brivell {

class EMarshallingError : public EBrivellError {
 public:
  EMarshallingError() : EBrivellError("Marshalling error") {}
};

inline constexpr const char* kDatabaseFileName = "brivell.db";

struct TConfigSetup {
  // Folder of "brivell.db"; empty: the folder DatabaseFolderFor(ProgramFolder()) chooses.
  // The command-line tool's --db and the tests set it. Created when missing.
  std::string DatabaseFolder;
  // Start-up step that reads "language" and loads its message catalogue.
  bool LoadLanguage = true;
  // Folders searched for catalogues; empty: CatalogueFolders().
  std::vector<std::string> CatalogueFolders;
};

// Where the database of a program in ProgramFolder lies: beside the program, unless the
// program lies under /usr/ or /opt/; then $XDG_CONFIG_HOME/Brivell (default
// $HOME/.config/Brivell), created when missing; the program's folder when neither variable
// is set. Raises EBrivellError when the folder cannot be created.
std::string DatabaseFolderFor(const std::string& ProgramFolder);

class TConfig {
 public:
  // Start-up: takes the lock, creates the schema when needed, purges history rows of books
  // that no longer exist, loads the catalogue of the stored "language" (all in one
  // transaction). Raises when the database cannot be opened or read.
  explicit TConfig(TConfigSetup Setup = {});
  ~TConfig();
  TConfig(const TConfig&) = delete;
  TConfig& operator=(const TConfig&) = delete;

  // The store most recently created and still alive, or nullptr.
  static TConfig* Instance();

  // Nested lock; the database is open between the outermost pair.
  void Lock();
  void Unlock();
  // Lock plus one transaction shared by all nested pairs, committed at the outermost
  // EndUpdate (also after a statement inside failed).
  void BeginUpdate();
  void EndUpdate();

  // Folders searched for message catalogues: the setup's, else CatalogueFolders().
  std::vector<std::string> CatalogueFolders() const;

  // Full path of the database file, computed anew at each open.
  std::string DatabasePath() const;
  // Damaged database files this store moved aside (renamed with a timestamp) to start a new
  // one; the window may tell the user.
  const std::vector<std::string>& SetAsideDatabases() const { return FSetAside; }

  // Typed options (see Options.h).
  template <typename T>
  T getOption(const TOption<T>& Option) {
    return ReadOption<T>(Option.Key, T(Option.Default));
  }
  template <typename T>
  T getOption(const TDynamicOption<T>& Option, const T& Current) {
    return ReadOption<T>(Option.Key, Current);
  }
  template <typename T>
  void setOption(const TOption<T>& Option, const T& Value) {
    WriteOption(Option.Key, FCtx.ToJson(Value));
  }
  template <typename T>
  void setOption(const TDynamicOption<T>& Option, const T& Value) {
    WriteOption(Option.Key, FCtx.ToJson(Value));
  }

  // Shortcuts: rows {"id", "num", "value"} ordered by id, num.
  IJsonValue getShortcuts();
  void SetShortcut(std::string_view Id, int32_t Num, TShortCut Value);
  // Removes the shortcuts of Name numbered above Num.
  void CleanShortcuts(std::string_view Name, int32_t Num);

  // History. Rows are objects {"id", "path", "lastpage", "lastdate"}.
  // The row of the book at Path (exact, case-sensitive), created when missing; opening a
  // known book leaves its lastdate alone.
  IJsonValue openComic(const std::string& Path);
  // The row with that id, or null.
  IJsonValue getComic(int64_t Id);
  // The 20 most recently used books, newest first.
  IJsonValue getHistory();
  // Stores the last page read and stamps the row with the current time.
  void UpdateComic(int64_t Id, int32_t Page);
  void clearHistory();

  // Bookmarks: rows {"comic", "page", "label"} ordered by comic, page; one per page.
  void addBookmark(int64_t Comic, int32_t Page, const std::string& Caption);
  void deleteBookmark(int64_t Comic, int32_t Page);
  IJsonValue getBookmarks();

  // Empties options, shortcuts, history and bookmarks in one transaction.
  void reset();

  // Creates the version-1 tables when the database has none.
  void CreateSchema();
  // Deletes the history rows (and their bookmarks) whose path is no existing file or folder.
  void PurgeMissingComics();
  // Applies the stored shortcuts to the commands Target knows; others keep their defaults.
  void ApplyShortcuts(IShortcutTarget& Target);

 private:
  friend class TConfigLock;
  friend class TConfigUpdate;
  template <typename T>
  T ReadOption(const char* Key, const T& Default) {
    IJsonValue row = ReadOptionRow(Key);
    if (!row) return Default;
    T out{};
    if (!FCtx.FromJson(row->Get("value"), out)) throw EMarshallingError();
    return out;
  }
  IJsonValue ReadOptionRow(const char* Key);
  void WriteOption(const char* Key, const IJsonValue& Value);

  void StartUp();
  IDBConnection OpenDatabase();
  void UnlockQuietly() noexcept;
  void EndUpdateQuietly() noexcept;
  IDBCommand& Cached(IDBCommand& Field, const char* Sql, bool FirstOne);
  void ReleaseCommands();
  template <typename F>
  auto Locked(F&& Body);
  template <typename F>
  void Updating(F&& Body);

  TConfigSetup FSetup;
  std::recursive_mutex FThreadLock;
  TSystemLock FMutex;
  int32_t FMutextCount = 0;
  int32_t FCount = 0;
  IDBContext Ftransaction;
  IDBConnection FDB;
  IDBCommand FReadOption, FWriteOption, FWriteShortcut, FCleanShortcuts, FGetComic, FFindComic,
      FGetHistory, FInsertComic, FLastInsertComic, FUpdateComic, FAddBookmark, FDeleteBookmark,
      FGetBookmarks;
  TJsonMarshaller FCtx;
  bool FSchemaPending = false;
  std::vector<std::string> FSetAside;
};

// Holds the store's lock for a scope. Closing the file at the end of the scope reports no
// error (a destructor cannot); call Lock/Unlock directly where that matters.
class TConfigLock {
 public:
  explicit TConfigLock(TConfig& Config) : FConfig(Config) { FConfig.Lock(); }
  ~TConfigLock() { FConfig.UnlockQuietly(); }
  TConfigLock(const TConfigLock&) = delete;
  TConfigLock& operator=(const TConfigLock&) = delete;

 private:
  TConfig& FConfig;
};

// Groups the operations of a scope into one transaction.
class TConfigUpdate {
 public:
  explicit TConfigUpdate(TConfig& Config) : FConfig(Config) { FConfig.BeginUpdate(); }
  ~TConfigUpdate() { FConfig.EndUpdateQuietly(); }
  TConfigUpdate(const TConfigUpdate&) = delete;
  TConfigUpdate& operator=(const TConfigUpdate&) = delete;

 private:
  TConfig& FConfig;
};

}  // namespace brivell
