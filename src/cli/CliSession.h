#pragma once
// What every brivell-cli command works with: the settings store (in --db DIR or its usual
// place), the reader engine (TReader, the window's too) wired to a headless window with the
// stored options applied, and the process's output streams.
// Single-threaded, like the reader's user-interface thread.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/Config.h"
#include "reader/LoadDriver.h"
#include "reader/Reader.h"

namespace brivell::cli {

struct TCliOptions {
  std::string DatabaseFolder;           // --db DIR; empty: the usual place
  std::optional<std::string> Password;  // --password TEXT; none: requests are refused
  std::optional<int32_t> MemoryBudget;  // --memory-budget MIB; none: the stored "memorybudget"
};

// The window side of a load without a display: pages are "shown" by index only, errors go to
// standard error as "Error when loading file %s", the password comes from --password.
class TCliWindow : public ILoadWindow {
 public:
  TCliWindow(const TCliOptions& Options, TLoadDriver*& Driver)
      : FOptions(Options), FDriver(Driver) {}
  void DisplayPage(int32_t Index, bool SyncThumbnails) override;
  void ShowLoadingError(const std::string& FileName, bool Warning) override;
  bool RunPasswordDialog(std::string& Password) override;

  // Nothing else is shown: no window to raise, no thumbnails, menus, caption or progress
  // overlay, no events to process; nothing prints or generates thumbnails meanwhile.
  void BringToFront() override {}
  bool IsIdle() override { return true; }
  // A book being replaced stores its position, as in the window.
  void StoreReadingPosition() override;
  void ClearPages() override {}
  void DropPreparedBitmaps() override {}
  void ProcessMessages() override {}
  void RecalcPages() override {}
  void GenerateThumbnails() override {}
  void EnablePageNumberTimer() override {}
  void RebuildRecentMenus() override {}
  void PostCacheRefresh() override {}
  void RefreshCaption() override {}
  void RefreshPageInfo() override {}
  void SetOpenDialogFolder(const std::string&) override {}
  void ShowFirstPageEarly() override {}
  void DrawProgressText(TBitmap32&, const std::string&) override {}
  void ShowProgress(TBitmap32&) override {}
  void UpdateProgress(TBitmap32&) override {}
  void HideProgress() override {}
  void SetBookRightToLeft(bool RightToLeft) override { BookRightToLeft = RightToLeft; }

  // The history that stores the position of a book being replaced.
  void SetHistory(THistory& History) { FHistory = &History; }

  bool AnyFailed = false;
  // The book loaded last asks to be read right to left (ComicInfo.xml).
  bool BookRightToLeft = false;

 private:
  THistory* FHistory = nullptr;
  const TCliOptions& FOptions;
  TLoadDriver*& FDriver;
};

class TCliSession {
 public:
  // Opens the settings store; raises EBrivellError (or a database error) when it cannot.
  explicit TCliSession(TCliOptions Options);

  // Loads Paths as one book through the reader's driver (volumes, order, history rows as
  // the reader). True when every path loaded.
  bool Load(const std::vector<std::string>& Paths);
  // The end of a session that loaded a book, as the window's close: with "autoclearhistory"
  // the history and bookmarks are emptied, otherwise the page shown is stored as the book's
  // last page read. Raises what the store raises.
  void Close();

  TReader& Reader() { return *FReader; }
  TLoadDriver& Driver() { return FReader->Driver(); }
  TConfig& Config() { return *FConfig; }
  bool BookRightToLeft() const { return FWindow->BookRightToLeft; }
  const TCliOptions& Options() const { return FOptions; }

 private:
  TCliOptions FOptions;
  TLoadDriver* FDriverRef = nullptr;
  std::unique_ptr<TConfig> FConfig;
  std::unique_ptr<TCliWindow> FWindow;
  std::unique_ptr<TReader> FReader;
  bool FLoaded = false;
};

// Parses a whole decimal number 0..Max with nothing after it.
bool ParseWhole(const std::string& Text, int64_t Max, int64_t& Value);
// The image a page command works on after Session loaded its book: Page when one was given
// (0 or more), else the image the load shows. When there is none, prints why and returns the
// exit status (1: the book has no pages, 2: Page is past its end); 0 otherwise.
int ChoosePage(TCliSession& Session, int64_t& Page);

// FPath and other names made safe for one tab-separated line: control characters become
// "\xNN" escapes.
std::string EscapeField(const std::string& Text);

}  // namespace brivell::cli
