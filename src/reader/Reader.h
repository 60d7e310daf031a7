#pragma once
// TReader: the reader engine without a user interface. It owns the book (TBook: the page
// entries and the current image), the load driver that fills it, the page pipeline (the
// spreads, their preparation and cache) and the options both read, and applies the options
// to them. The window's engine and brivell-cli
// each own one; what only a user interface can do goes through the ILoadWindow handed in.
//
// User-interface thread only, except what the pipeline's workers do inside TPagePipeline.

#include <string>
#include <vector>

#include "reader/Book.h"
#include "reader/History.h"
#include "reader/LoadDriver.h"
#include "reader/LoadDriverConfig.h"
#include "reader/PagePipeline.h"
#include "reader/ReaderOptions.h"

namespace brivell {

class TConfig;

class TReader {
 public:
  // Config and Window must outlive the reader. Workers: preparation threads (0 prepares
  // nothing in the background).
  TReader(TConfig& Config, ILoadWindow& Window, int Workers = 2);
  // Stops the workers before the page entries go.
  ~TReader();
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  // Reads every option once (ReadReaderOptions) and applies it. Returns the messages of what
  // could not be read (those options keep their defaults).
  std::vector<std::string> LoadSettings(const TWindowBounds& CurrentBounds = {});
  // Applies loading and pipeline options: the driver's options, the spread layout, fit rules,
  // processing options, the scaling method and its Lanczos quality, the cache size. Drops the
  // prepared frames the change affects. A stored filter outside 0..15 keeps the scaling
  // method chosen so far.
  void ApplyOptions(const TReaderOptions& Options);
  const TReaderOptions& Options() const { return FOptions; }

  TBook& Book() { return FBook; }
  const TBook& Book() const { return FBook; }
  TLoadDriver& Driver() { return FDriver; }
  const TLoadDriver& Driver() const { return FDriver; }
  TPagePipeline& Pipeline() { return FPipeline; }
  const TPagePipeline& Pipeline() const { return FPipeline; }
  TConfig& Config() { return FConfig; }
  // The reading history and the bookmarks of this reader's book.
  THistory& History() { return FHistory; }

 private:
  TConfig& FConfig;
  TReaderOptions FOptions;
  TConfigLoadSettings FLoadSettings;  // history rows and "lastopenfolder" for the driver
  TBook FBook;                        // before the driver and the pipeline, which use it
  TLoadDriver FDriver;
  TPagePipeline FPipeline;
  THistory FHistory;
};

}  // namespace brivell
