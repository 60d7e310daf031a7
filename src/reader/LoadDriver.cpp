/*
 * Replaces the engine's book with the pages of a list of paths and serves the sources that fill
 * it. LoadArchives clears the book and sets FArchivesLoading, so IsIdle turns false. It then calls
 * LoadArchive for each path, which hands AddPath a folder, an archive source or a single image.
 * Sources call back through the ILoadContext methods for passwords, progress and new entries. A
 * counter of nested password scopes decides when an entered password is forgotten.
 */
#include "reader/LoadDriver.h"

#include <algorithm>
#include <utility>

#include "base/Errors.h"
#include "base/Path.h"
#include "brivellutils/ImageDecode.h"
#include "sources/Folders.h"
#include "sources/FormatDetect.h"
#include "sources/ShellLink.h"
#include "sources/SourceSelection.h"

namespace brivell {

namespace {

// Untranslated captions; the window passes them through the translation.
constexpr const char* kLoadingArchive = "Loading archive ...";
constexpr const char* kCalculateThumbnails = "Calculate thumbnails ...";

}  // namespace

TLoadDriver::TLoadDriver(TBook& Book, ILoadWindow& Window, ILoadSettings& Settings)
    : FBook(Book), FWindow(Window), FSettings(Settings) {}

TLoadDriver::~TLoadDriver() = default;

void TLoadDriver::ClearBook() {
  FBook.Clear();
}

void TLoadDriver::AutoLoadArchives(const std::vector<std::string>& Archives,
                                   const TOnLoadingError& OnError) {
  int32_t lastpage = -1;
  if (FOptions.FAutoResume && Archives.size() == 1) {
    // A folder's row is kept under its "/"-terminated path (LoadArchive), so look it up so.
    std::string key = Archives[0];
    if (!key.empty() && key.back() != '/' && DirectoryExists(key)) key += '/';
    lastpage = FSettings.OpenComic(key).LastPage;
  }
  // A positive last page sets FResuming, which stops LoadArchives from showing page 0 and sources
  // from showing their first page early.
  if (lastpage > 0) FResuming = true;
  // This runs on both the normal and the failing exit, so FResuming never stays set. Example:
  // lastpage 40 in a book now 25 pages long shows index 24.
  auto finish = [&] {
    if (lastpage > 0) {
      FResuming = false;
      // A book that became shorter since it was left resumes at its last page.
      if (!FBook.Empty()) FWindow.DisplayPage(std::min(lastpage, int32_t(FBook.Count()) - 1), true);
    }
  };
  try {
    LoadArchives(Archives, OnError);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TLoadDriver::LoadArchives(const std::vector<std::string>& Archives,
                               const TOnLoadingError& OnError) {
  FWindow.BringToFront();
  const bool hadBook = FBook.CurrentImage() != -1;
  // The position is stored before the idle check, so even an ignored load records it.
  if (hadBook) FWindow.StoreReadingPosition();
  if (!IsIdle()) return;

  // A failure before the book was cleared skips hiding the progress and regenerating thumbnails.
  bool pathsBegun = false;
  try {
    FWindow.ClearPages();
    // From here IsIdle is false, so a load started from within ProcessMessages is refused.
    FArchivesLoading = true;
    FBook.Clear();
    FWindow.ProcessMessages();
    FComicInfo.reset();

    pathsBegun = true;
    {
      // One outermost scope for the whole list: a password entered for one file is offered
      // to the others and forgotten when the list is done.
      TPasswordScope scope(*this);
      // Once the window has agreed to close, the remaining paths load nothing.
      for (size_t i = 0; i < Archives.size() && !FClosing; ++i)
        LoadArchive(Archives[i], int32_t(i + 1), OnError);
    }

    FBook.Sort(FOptions.FAlphabeticSort);
    // The direction is applied before RecalcPages, because the window groups spreads by it.
    ApplyBookDirection();
    FWindow.RecalcPages();
    if (FBook.CurrentImage() == -1 && !FResuming) FWindow.DisplayPage(0, true);
    FWindow.HideProgress();
    FWindow.GenerateThumbnails();
  } catch (...) {
    FArchivesLoading = false;
    if (pathsBegun) {
      FWindow.HideProgress();
      FWindow.GenerateThumbnails();
    }
    throw;
  }
  if (!Archives.empty()) FSettings.SetLastOpenFolder(ExtractFilePath(Archives.back()));
  FWindow.EnablePageNumberTimer();
  FArchivesLoading = false;
  // The recent menus are rebuilt only when the previous book's position was stored above.
  if (hadBook) FWindow.RebuildRecentMenus();
  FWindow.PostCacheRefresh();
}

void TLoadDriver::LoadArchive(const std::string& ArchiveName, int32_t Volume,
                              const TOnLoadingError& OnError) {
  FWindow.DropPreparedBitmaps();
  // Starting from ArchiveName means a failure inside ResolveShortcut still reports the name given.
  std::string path = ArchiveName;
  try {
    path = ResolveShortcut(ArchiveName);
    AddPath(path, Volume, OnError);
    FWindow.RefreshCaption();
    FWindow.SetOpenDialogFolder(ExtractFilePath(ArchiveName));
  } catch (const std::exception&) {
    // Only std::exception is caught, so one unreadable path is reported and the list goes on.
    ReportLoadingError(*this, OnError, path);
  }
}

void TLoadDriver::AddPath(const std::string& Path, int32_t Volume, const TOnLoadingError& OnError) {
  // This scope is nested: inside LoadArchives the count stays above 1, so a password survives
  // across paths. Called alone, the password is forgotten when this path is done.
  TPasswordScope scope(*this);
  if (DirectoryExists(Path)) {
    const std::string folder = Path.back() == '/' ? Path : Path + "/";
    const int32_t id = FSettings.OpenComic(folder).Id;
    ScanFolder(*this, folder, FOptions.FFolderRecursion, folder, id, Volume);
    // The emptiness test covers the whole book, so an empty folder that follows volumes which did
    // load is not reported.
    if (FBook.Empty() && OnError) OnError(folder);
    return;
  }
  if (const uint8_t code = DetectFormat(Path, nullptr); code != fcNone) {
    const std::shared_ptr<TArchive> source = CreateArchive(code, *this, Path);
    if (!source) throw EBrivellError("No source can read " + Path);
    source->LoadPicturesStream(Volume, OnError);
    return;
  }
  if (const TImageType type = GetImageType(Path); type != TImageType::itUnk) {
    const int32_t id = FSettings.OpenComic(Path).Id;
    auto entry = std::make_unique<TImageStream>(Path, Path, id, type, Volume, 0);
    entry->FStream.LoadFromFile(Path);
    AppendImage(std::move(entry));
    FWindow.ProcessMessages();
  }
  // Anything else is ignored without a message.
}

std::string TLoadDriver::LoadNeighbourFile(int Direction) {
  if (!FBook.Current()) return {};
  const std::string current = FBook.Current()->FArchiveName;
  return LoadNeighbour(current, Direction, FOptions.FSearchForArchives, FOptions.FAlphabeticSort,
                       [this](const std::string& Path) {
                         bool failed = false;
                         LoadArchives({Path}, [&failed](const std::string&) { failed = true; });
                         return !failed;
                       });
}

bool TLoadDriver::NeighbourCommandEnabled() {
  return FBook.CurrentImage() != -1 && IsIdle();
}

void TLoadDriver::EnterPasswordScope() {
  ++FPasswordCount;
}

void TLoadDriver::LeavePasswordScope() {
  // Example: LoadArchives enters (1) and AddPath enters (2). Leaving AddPath makes 1 and keeps the
  // password; leaving the outer scope makes 0 and forgets it.
  if (FPasswordCount-- == 1) FPasswordDefined = false;
}

int TLoadDriver::AskPassword(std::string& Password) {
  // While a file is being selected, every request is answered 1 (no password) without a dialog.
  if (FSelectingFile) return 1;
  if (FPasswordDefined) {
    Password = FPasswordText;
    return 0;
  }
  std::string text = FPasswordText;
  const bool confirmed = FWindow.RunPasswordDialog(text);
  // The next prompt shows what was typed, also when this one was cancelled.
  FPasswordText = text;
  if (!confirmed) return 1;
  FPasswordDefined = true;
  Password = text;
  return 0;
}

int TLoadDriver::ProgressOverlay(const void* Sender, bool Total, int64_t Value) {
  if (Total) {
    FProgress.Start(Value);
    FWindow.DrawProgressText(FProgress.Bitmap(), Sender ? kCalculateThumbnails : kLoadingArchive);
    FWindow.ShowProgress(FProgress.Bitmap());
  } else if (FProgress.Step(Value)) {
    FWindow.UpdateProgress(FProgress.Bitmap());
  } else {
    FWindow.HideProgress();
  }
  // Events are processed on every report, so the window stays responsive during long loads; the
  // result is always 0.
  FWindow.ProcessMessages();
  return 0;
}

void TLoadDriver::HideProgress() {
  FWindow.HideProgress();
}

void TLoadDriver::AppendImage(std::unique_ptr<TImageArchive> Entry) {
  FBook.Append(std::move(Entry));
}

void TLoadDriver::ShowFirstPageEarly() {
  if (!FResuming) FWindow.ShowFirstPageEarly();
}

int32_t TLoadDriver::OpenComic(const std::string& FileName) {
  return FSettings.OpenComic(FileName).Id;
}

void TLoadDriver::ComicInfoRead(const TComicInfo& Info) {
  // Only the first ComicInfo.xml of a load counts; LoadArchives resets it before the paths load.
  if (!FComicInfo) FComicInfo = Info;
}

void TLoadDriver::ApplyBookDirection() {
  const bool rightToLeft =
      FOptions.FComicInfoDirection && FComicInfo && ReadsRightToLeft(*FComicInfo);
  // Books without a direction of their own leave the user's choice alone; only the book
  // after one that imposed its direction hands it back.
  if (rightToLeft || FBookRightToLeft) FWindow.SetBookRightToLeft(rightToLeft);
  // Example: a right-to-left book followed by one without a direction calls
  // SetBookRightToLeft(false) once; two plain books in a row call nothing.
  FBookRightToLeft = rightToLeft;
}

void TLoadDriver::ShowLoadingError(const std::string& FileName, bool Warning) {
  FWindow.ShowLoadingError(FileName, Warning);
}

}  // namespace brivell
