#pragma once
// The page layout: which pages share a spread (double page, cover, forward one page, split,
// landscape pages, book boundaries), the page-to-spread mapping, the position within a book,
// and the page-number text and window caption.
//
// User-interface thread only. RecalcPages frees the old spreads; the page pipeline makes sure
// no worker still prepares one (PagePipeline.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reader/PageInfo.h"
#include "sources/ImageArchive.h"

namespace brivell {

using TPageList = std::vector<std::shared_ptr<TPageInfo>>;

struct TLayoutOptions {
  bool FDoublePage = false;      // "dblpage"
  bool FCover = false;           // "cover"
  bool FForwardOnePage = false;  // "forwardonepage"
  bool FJapaneseMode = false;    // "japanesemode": order on screen only, grouping unchanged
};

// Rebuilds Pages from Images: frees every old spread (marking it detached) and groups the
// pages again, setting each entry's FPage. Reads every page's size (landscape test) in
// double-page mode; a size that cannot be read raises, and the spreads built so far stay.
void RecalcPages(TImageList& Images, TPageList& Pages, const TLayoutOptions& Options);

// The first page of the spread that shows page Index; an index outside Images (or a page not
// laid out) is returned unchanged.
int32_t RoundPageNum(const TImageList& Images, const TPageList& Pages, int32_t Index);

// The 0-based position of CurrentImage within its own book; -1 without a current page.
int32_t PageInBook(const TImageList& Images, int32_t CurrentImage);

// The spread that shows page CurrentImage, or null.
std::shared_ptr<TPageInfo> SpreadOfPage(const TImageList& Images, const TPageList& Pages,
                                        int32_t CurrentImage);

// The Split command's change of the pairing flags: true when the layout must be rebuilt
// (RecalcPages, then show the current page again). Does nothing outside double-page mode or
// without a current page.
bool ApplySplit(TImageList& Images, const TPageList& Pages, int32_t CurrentImage, bool DoublePage);
// Split is enabled with two pages in the current spread, or one whose FMergeRight is false
// (then it shows as ticked).
bool SplitEnabled(const TImageList& Images, const TPageList& Pages, int32_t CurrentImage,
                  bool DoublePage);
bool SplitChecked(const TImageList& Images, const TPageList& Pages, int32_t CurrentImage);

// The on-screen page numbers of a spread ("3/10", "3,4/10", Japanese "4,3/10") and the window
// caption (the path, or "[path + path]" in screen order).
std::string PageText(const TPageInfo& Spread, int32_t PageCount, bool Japanese);
std::string PageCaption(const TImageList& Images, const TPageInfo& Spread, bool Japanese);
std::string PageCaption(const TPageInfo& Spread, bool Japanese,
                        const std::function<std::string(int32_t)>& PathOf);

}  // namespace brivell
