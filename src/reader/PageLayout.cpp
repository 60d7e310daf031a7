/*
 * Groups the book's images into spreads and answers questions about them. RecalcPages rebuilds the
 * spread list and writes each image's FPage. The lookups and split helpers then use FPage to get
 * from an image to its spread. Split works by toggling the first page's FMergeRight and telling
 * the caller to rebuild. The text helpers swap the two pages in Japanese mode for display only.
 */
#include "reader/PageLayout.h"

namespace brivell {

void RecalcPages(TImageList& Images, TPageList& Pages, const TLayoutOptions& Options) {
  for (const auto& spread : Pages) {
    // Marking the spread detached before freeing it makes a worker that still holds it do nothing.
    spread->FDetached = true;
    spread->Clear();
  }
  Pages.clear();

  const auto count = int32_t(Images.size());
  int32_t lastBook = -1;
  int32_t i = 0;
  while (i < count) {
    TImageArchive& p = *Images[size_t(i)];
    // Each spread starts as a single page; img2 is -1 until a partner is found.
    auto spread = std::make_shared<TPageInfo>(i, -1);
    const auto index = int32_t(Pages.size());
    p.FPage = index;
    if (Options.FDoublePage) {
      // The page itself is sized first, then its partner is looked for: an unreadable page
      // fails the rebuild even when it is the last page of its book.
      auto partnerFits = [&]() {
        // Both pages must be portrait and belong to the same book (FVolume).
        return !p.GetIsLandscape() && i + 1 < count &&
               Images[size_t(i) + 1]->FVolume == p.FVolume &&
               !Images[size_t(i) + 1]->GetIsLandscape();
      };
      bool pair;
      if (p.FVolume != lastBook) {
        // The first page of a book pairs by the cover rule alone.
        pair = !Options.FCover && partnerFits();
        lastBook = p.FVolume;
      } else {
        // Later pages of a book pair only when their FMergeRight is set.
        pair = p.FMergeRight && partnerFits();
      }
      if (pair) {
        spread->img2 = i + 1;
        Images[size_t(i) + 1]->FPage = index;
        // In forward-one-page mode the partner is not skipped, so it also opens the next spread.
        // Images 0 and 1 form spread 0, then 1 and 2 form spread 1, and image 1's FPage ends as 1.
        if (!Options.FForwardOnePage) ++i;
      }
    }
    Pages.push_back(std::move(spread));
    ++i;
  }
}

int32_t RoundPageNum(const TImageList& Images, const TPageList& Pages, int32_t Index) {
  if (Index < 0 || Index >= int32_t(Images.size())) return Index;
  const int32_t page = Images[size_t(Index)]->FPage;
  if (page < 0 || page >= int32_t(Pages.size())) return Index;
  return Pages[size_t(page)]->img1;
}

int32_t PageInBook(const TImageList& Images, int32_t CurrentImage) {
  if (CurrentImage < 0 || CurrentImage >= int32_t(Images.size())) return -1;
  const int32_t volume = Images[size_t(CurrentImage)]->FVolume;
  // Example: with book 2 on images 5..9 and current image 7, the loop stops at j = 4 and returns 7
  // - 4 - 1 = 2.
  if (volume <= 1) return CurrentImage;
  int32_t j = CurrentImage;
  while (j >= 0 && Images[size_t(j)]->FVolume == volume) --j;
  return CurrentImage - j - 1;
}

std::shared_ptr<TPageInfo> SpreadOfPage(const TImageList& Images, const TPageList& Pages,
                                        int32_t CurrentImage) {
  if (CurrentImage < 0 || CurrentImage >= int32_t(Images.size())) return nullptr;
  const int32_t page = Images[size_t(CurrentImage)]->FPage;
  if (page < 0 || page >= int32_t(Pages.size())) return nullptr;
  return Pages[size_t(page)];
}

bool ApplySplit(TImageList& Images, const TPageList& Pages, int32_t CurrentImage, bool DoublePage) {
  if (!DoublePage) return false;
  const auto spread = SpreadOfPage(Images, Pages, CurrentImage);
  if (!spread) return false;
  TImageArchive& first = *Images[size_t(spread->img1)];
  // A paired spread is split by clearing FMergeRight. A lone first page that refused to merge gets
  // it set again, which undoes the split. Any other case changes nothing.
  if (spread->img2 > 0) {
    first.FMergeRight = false;
    return true;
  }
  if (!first.FMergeRight) {
    first.FMergeRight = true;
    return true;
  }
  return false;
}

bool SplitEnabled(const TImageList& Images, const TPageList& Pages, int32_t CurrentImage,
                  bool DoublePage) {
  if (!DoublePage) return false;
  const auto spread = SpreadOfPage(Images, Pages, CurrentImage);
  if (!spread) return false;
  return spread->img2 > 0 || !Images[size_t(spread->img1)]->FMergeRight;
}

bool SplitChecked(const TImageList& Images, const TPageList& Pages, int32_t CurrentImage) {
  const auto spread = SpreadOfPage(Images, Pages, CurrentImage);
  // Ticked only for a single-page spread whose first page refuses to merge.
  return spread && spread->img2 < 0 && !Images[size_t(spread->img1)]->FMergeRight;
}

std::string PageText(const TPageInfo& Spread, int32_t PageCount, bool Japanese) {
  const std::string total = "/" + std::to_string(PageCount);
  // Example: img1 2 in a 10-page book gives "3/10".
  if (Spread.img2 < 0) return std::to_string(Spread.img1 + 1) + total;
  // Japanese mode only swaps the order shown, so spread (2, 3) reads "4,3/10".
  const int32_t first = Japanese ? Spread.img2 : Spread.img1;
  const int32_t second = Japanese ? Spread.img1 : Spread.img2;
  return std::to_string(first + 1) + "," + std::to_string(second + 1) + total;
}

std::string PageCaption(const TImageList& Images, const TPageInfo& Spread, bool Japanese) {
  return PageCaption(Spread, Japanese, [&](int32_t i) -> std::string {
    // An index outside the list gives an empty path.
    return i >= 0 && i < int32_t(Images.size()) ? Images[size_t(i)]->FPath : std::string();
  });
}

std::string PageCaption(const TPageInfo& Spread, bool Japanese,
                        const std::function<std::string(int32_t)>& PathOf) {
  const auto& path = PathOf;
  if (Spread.img2 < 0) return path(Spread.img1);
  const int32_t first = Japanese ? Spread.img2 : Spread.img1;
  const int32_t second = Japanese ? Spread.img1 : Spread.img2;
  return "[" + path(first) + " + " + path(second) + "]";
}

}  // namespace brivell
