#pragma once
// The options of the one option table (config/Options.h) as their consumers read them: one
// struct per consumer (loading, the page pipeline, the view), each field initialised with
// the table's default. ReadReaderOptions fills all three from the store once per
// LoadSettings; the window and brivell-cli share the result through TReader.
//
// Options read where they are used (zoomreset at each page change, lastopenfolder when a
// dialog opens), the one the store reads itself (language) and those whose feature does not
// exist yet (TOptionConsumer::ocLater) have no field here.
//
// User-interface thread only, like the store.

#include <cstdint>
#include <string>
#include <vector>

#include "config/Options.h"
#include "config/SettingsWindow.h"
#include "sources/PageMemory.h"

namespace brivell {

class TConfig;

// What the load driver reads.
struct TLoadOptions {
  int32_t FFolderRecursion = opt::folderrecursion.Default;
  bool FSearchForArchives = opt::searchforarchives.Default;
  bool FAlphabeticSort = opt::alphabeticsort.Default;
  bool FAutoResume = opt::autoresume.Default;
  bool FAutoLoadNextFile = opt::autoloadnextfile.Default;
  bool FComicInfoDirection = opt::comicinfodirection.Default;
  bool FAutoClearHistory = opt::autoclearhistory.Default;  // the close sequence empties history
  int32_t FMemoryBudget = DefaultPageMemoryBudgetMiB();    // MiB of page bytes on the heap
};

// What grouping, preparing and scaling spreads read.
struct TPipelineOptions {
  uint8_t FFit = opt::fit.Default;  // bit i = TFitOption i
  int32_t FFilter = opt::filter.Default;
  bool FFitAll = opt::fitall.Default;
  bool FDblPage = opt::dblpage.Default;
  bool FForwardOnePage = opt::forwardonepage.Default;
  bool FAutoColor = opt::autocolor.Default;
  TColor FShadowColor = opt::shadowcolor.Default;  // 0x00BBGGRR
  bool FJapaneseMode = opt::japanesemode.Default;
  bool FCover = opt::cover.Default;
  bool FShadow2Pages = opt::shadow2pages.Default;
  int32_t FLanczosQuality = opt::lanczosquality.Default;
  int32_t FCacheSize = opt::cachesize.Default;
};

// What the page view and the window around it read.
struct TViewOptions {
  int32_t FSlideshowInterval = opt::slideshowinterval.Default;  // ms
  bool FScrollBars = opt::scrollbars.Default;
  TColor FBackColor = opt::backcolor.Default;  // 0x00BBGGRR
  bool FShowToolbar = opt::showtoolbar.Default;
  bool FKeepToolbarVisible = opt::keeptoolbarvisible.Default;
  bool FSmoothScrolling = opt::smoothscrolling.Default;
  int32_t FScrollSize = opt::scrollsize.Default;  // pixels
  bool FAutoBackground = opt::autobackground.Default;
  int32_t FScrollAttempts = opt::scrollattempts.Default;
  bool FLeapMotion = opt::leapmotion.Default;
  bool FOnScreenInfos = opt::onscreeninfos.Default;
  bool FSlowScrolling = opt::slowscrolling.Default;
  TWindowBounds FBounds;  // "posx", "posy", "width", "height"; default: the window's own
  bool FFullScreen = opt::fullscreen.Default;
  bool FFullDesktop = opt::fulldesktop.Default;
  int32_t FWindowState = opt::windowstate.Default;  // 0 normal, 1 minimised, 2 maximised
};

struct TReaderOptions {
  TLoadOptions Loading;
  TPipelineOptions Pipeline;
  TViewOptions View;
};

// Calls Visit(descriptor, field) for every option the structs hold, in the order the store
// applies them. The one list that ties a field to its option.
template <typename TVisit>
void VisitReaderOptions(TReaderOptions& O, TVisit&& Visit) {
  Visit(opt::fit, O.Pipeline.FFit);
  Visit(opt::filter, O.Pipeline.FFilter);
  Visit(opt::fitall, O.Pipeline.FFitAll);
  Visit(opt::dblpage, O.Pipeline.FDblPage);
  Visit(opt::forwardonepage, O.Pipeline.FForwardOnePage);
  Visit(opt::autocolor, O.Pipeline.FAutoColor);
  Visit(opt::slideshowinterval, O.View.FSlideshowInterval);
  Visit(opt::scrollbars, O.View.FScrollBars);
  Visit(opt::backcolor, O.View.FBackColor);
  Visit(opt::shadowcolor, O.Pipeline.FShadowColor);
  Visit(opt::keeptoolbarvisible, O.View.FKeepToolbarVisible);
  Visit(opt::showtoolbar, O.View.FShowToolbar);
  Visit(opt::japanesemode, O.Pipeline.FJapaneseMode);
  Visit(opt::cover, O.Pipeline.FCover);
  Visit(opt::shadow2pages, O.Pipeline.FShadow2Pages);
  Visit(opt::smoothscrolling, O.View.FSmoothScrolling);
  Visit(opt::scrollsize, O.View.FScrollSize);
  Visit(opt::autobackground, O.View.FAutoBackground);
  Visit(opt::scrollattempts, O.View.FScrollAttempts);
  Visit(opt::autoloadnextfile, O.Loading.FAutoLoadNextFile);
  Visit(opt::leapmotion, O.View.FLeapMotion);
  Visit(opt::autoclearhistory, O.Loading.FAutoClearHistory);
  Visit(opt::onscreeninfos, O.View.FOnScreenInfos);
  Visit(opt::slowscrolling, O.View.FSlowScrolling);
  Visit(opt::lanczosquality, O.Pipeline.FLanczosQuality);
  Visit(opt::cachesize, O.Pipeline.FCacheSize);
  Visit(opt::alphabeticsort, O.Loading.FAlphabeticSort);
  Visit(opt::searchforarchives, O.Loading.FSearchForArchives);
  Visit(opt::folderrecursion, O.Loading.FFolderRecursion);
  Visit(opt::autoresume, O.Loading.FAutoResume);
  Visit(opt::posx, O.View.FBounds.Left);
  Visit(opt::posy, O.View.FBounds.Top);
  Visit(opt::width, O.View.FBounds.Width);
  Visit(opt::height, O.View.FBounds.Height);
  Visit(opt::fullscreen, O.View.FFullScreen);
  Visit(opt::fulldesktop, O.View.FFullDesktop);
  Visit(opt::windowstate, O.View.FWindowState);
  Visit(opt::comicinfodirection, O.Loading.FComicInfoDirection);
  Visit(opt::memorybudget, O.Loading.FMemoryBudget);
}

// Reads every option of the structs under one lock of the store. The window's bounds default
// to CurrentBounds. An option that cannot be read (a stored value that does not convert, a
// database error) keeps its default; the messages are appended to Errors, once each, in the
// order they occurred. Never raises for what the store raises.
TReaderOptions ReadReaderOptions(TConfig& Config, const TWindowBounds& CurrentBounds,
                                 std::vector<std::string>& Errors);

}  // namespace brivell
