#pragma once
// ILoadContext: what a document source needs from whoever loads it (the reader's load
// driver, the command-line tool, the thumbnailer): the book to append to, the password
// request and scopes, the progress report, the closing flag, history rows and the error box.
//
// Every method is called on the thread that runs the load (the user-interface thread in
// the reader), from inside LoadPicturesStream or GetFirstImage.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sources/ComicInfo.h"

namespace brivell {

class TImageArchive;

// The error box of a failed path (translated by the window, "%s" is the path).
inline constexpr const char* kErrorWhenLoadingFile = "Error when loading file %s";

// Optional per-load error handler: called with the path that failed. When a load has one,
// failures go to it and nothing is shown to the user.
using TOnLoadingError = std::function<void(const std::string& Path)>;

class ILoadContext {
 public:
  virtual ~ILoadContext() = default;

  // Password scopes bracket every operation that may need a password (nesting allowed).
  virtual void EnterPasswordScope() = 0;
  virtual void LeavePasswordScope() = 0;
  // 0 and Password filled: a password is supplied; 1: refused.
  virtual int AskPassword(std::string& Password) = 0;

  // Progress of a load (Sender null) or of thumbnail generation (Sender set). Total true
  // starts a report whose whole is Value; false reports Value done so far. Processes
  // pending window messages. Always returns 0 (go on).
  virtual int ProgressOverlay(const void* Sender, bool Total, int64_t Value) = 0;
  // Hides the progress overlay.
  virtual void HideProgress() {}
  // Lets the window repaint and react between long steps.
  virtual void ProcessMessages() = 0;
  // True once the window has agreed to close: sources stop at their next step.
  virtual bool Closing() const = 0;
  // Option "alphabeticsort": plain instead of natural name order.
  virtual bool AlphabeticSort() const = 0;

  // The book: entries are appended in any order, the driver sorts them afterwards.
  virtual void AppendImage(std::unique_ptr<TImageArchive> Entry) = 0;
  virtual size_t ImageCount() const = 0;
  // A source that extracts in reading order calls this after moving its first entry into
  // an otherwise empty book: the window shows that page at once when no resume is pending
  // and single-page mode is on (it checks both itself).
  virtual void ShowFirstPageEarly() {}
  // Refreshes the side tabs, caption and page number after an entry was appended.
  virtual void RefreshPageInfo() {}
  // The loading file's ComicInfo.xml as read (a damaged one arrives not Valid). A source
  // reports at most one per file: the one nearest the top of its folders.
  virtual void ComicInfoRead(const TComicInfo& Info) { (void)Info; }

  // Id of the history row of a file or folder, created when missing.
  virtual int32_t OpenComic(const std::string& FileName) = 0;

  // The error box "Error when loading file %s" for FileName (a warning box when Warning).
  virtual void ShowLoadingError(const std::string& FileName, bool Warning) = 0;
};

// Reports a failed file: to OnError when given, else through the context's error box.
inline void ReportLoadingError(ILoadContext& Context, const TOnLoadingError& OnError,
                               const std::string& FileName, bool Warning = false) {
  if (OnError)
    OnError(FileName);
  else
    Context.ShowLoadingError(FileName, Warning);
}

// Enters a password scope for the lifetime of the object.
class TPasswordScope {
 public:
  explicit TPasswordScope(ILoadContext& Context) : FContext(Context) {
    FContext.EnterPasswordScope();
  }
  ~TPasswordScope() { FContext.LeavePasswordScope(); }
  TPasswordScope(const TPasswordScope&) = delete;
  TPasswordScope& operator=(const TPasswordScope&) = delete;

 private:
  ILoadContext& FContext;
};

}  // namespace brivell
