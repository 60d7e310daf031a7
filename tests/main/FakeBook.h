/*
 * A fake IReaderEngine for the window tests, driven by the Pages vector. RecalcPages groups page
 * indices into Spreads. PrepareSpread fills Processed with one solid bitmap per spread.
 * DisplayFrame composes that bitmap at FZoom. LoadArchives turns "book:N" or "tall:N" paths into
 * pages, regroups them from the window's current command states and shows page 0. Attach must run
 * before any load, since loading reaches the window through F. The counters and vectors (Prepared,
 * Displays, Saved, Printed, Rotations, Neighbours, Loaded, Stored) let tests check what the window
 * asked for.
 */
#pragma once
// The engine of the window tests: pages of given sizes, each a solid colour, grouped the way
// the page layout groups them (one page per spread, or pairs in double-page mode), shown at
// the zoom factor, loaded by a driver that follows the real one's main steps. It records
// what the window asked of it.

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "main/BookLoader.h"
#include "main/MainForm.h"
#include "main/Navigator.h"
#include "main/ReaderCore.h"
#include "reader/FitScale.h"
#include "reader/PageExport.h"

namespace brivell::test {

// Describes one page: its size in pixels, 800 x 600 unless set, and whether preparing, saving or
// printing it raises.
struct TFakePage {
  int Width = 800;
  int Height = 600;
  bool Fails = false;  // preparation raises, as a damaged page does
  int Frames = 1;
};

class TFakeEngine : public IReaderEngine {
 public:
  std::vector<TFakePage> Pages;
  std::vector<TSpreadRef> Spreads;
  std::vector<bool> Merge;
  double FZoom = 1;
  int Prepared = 0;
  int CacheRefreshes = 0;
  int LastRessampler = -1;
  TSpreadLayout Layout;
  std::map<int, TBitmap32> Processed;
  std::recursive_mutex FLock;

  int Current = -1;
  int ImageCount() const override { return int(Pages.size()); }
  int CurrentImage() const override { return Current; }
  void SetCurrentImage(int Image) override {
    // Clamps to the last page and maps a negative index or an empty book to -1; with 5 pages, 9
    // becomes 4.
    Current = Image < 0 || Pages.empty() ? -1 : std::min(Image, int(Pages.size()) - 1);
  }
  std::string ImagePath(int Image) const override {
    return "page" + std::to_string(Image + 1) + ".png";
  }
  int SpreadCount() const override { return int(Spreads.size()); }
  TSpreadRef Spread(int Index) const override { return Spreads.at(size_t(Index)); }
  // A linear search over both halves of each spread; gives -1 when no spread holds the image, as
  // when Current is -1.
  int SpreadOfImage(int Image) const override {
    for (size_t i = 0; i < Spreads.size(); ++i)
      if (Spreads[i].img1 == Image || Spreads[i].img2 == Image) return int(i);
    return -1;
  }
  // Regroups from scratch. With 5 pages, DoublePage and Cover on: page 0 stays alone because it is
  // first; pages 1 and 2 pair and i skips to 3; pages 3 and 4 pair, giving {0},{1,2},{3,4}. With
  // ForwardOnePage on, i is not advanced past the partner, so pairs overlap:
  // {0},{1,2},{2,3},{3,4},{4}. Processed is cleared because spread indices no longer match.
  void RecalcPages(const TSpreadLayout& Options) override {
    Layout = Options;
    Spreads.clear();
    Processed.clear();
    // resize only appends true for new pages, so earlier SetMergeRight choices for existing pages
    // survive a regroup.
    Merge.resize(Pages.size(), true);
    for (int i = 0; i < int(Pages.size()); ++i) {
      TSpreadRef s{i, -1};
      const bool first = i == 0;
      if (Options.DoublePage && i + 1 < int(Pages.size()) &&
          (first ? !Options.Cover : Merge[size_t(i)])) {
        s.img2 = i + 1;
        if (!Options.ForwardOnePage) ++i;
      }
      Spreads.push_back(s);
    }
  }
  // Only the spread's first page is checked for Fails, and the throw comes before Processed is
  // touched. A pair is side by side, so widths add and the taller height wins: 800x600 beside
  // 800x3000 gives 1600x3000. The grey level depends on img1 only, e.g. img1 2 gives 0xFF303030,
  // and it repeats every 15 pages.
  void PrepareSpread(int Index, bool, int, int) override {
    ++Prepared;
    const TSpreadRef s = Spreads.at(size_t(Index));
    const TFakePage& a = Pages.at(size_t(s.img1));
    if (a.Fails) throw std::runtime_error("Invalid stream format");
    int w = a.Width, h = a.Height;
    if (s.img2 >= 0) {
      w += Pages[size_t(s.img2)].Width;
      h = std::max(h, Pages[size_t(s.img2)].Height);
    }
    TBitmap32 b(w, h);
    b.Clear(0xFF000000u | uint32_t(0x101010 * (s.img1 % 15 + 1)));
    Processed[Index] = std::move(b);
  }
  bool RendersOnDemand(int) const override { return false; }
  std::recursive_mutex& SpreadLock(int) override { return FLock; }
  // One frame once the spread has been prepared, none before.
  int FrameCount(int Index) const override { return Processed.count(Index) ? 1 : 0; }
  const TBitmap32* CurrentProcessed(int Index) const override {
    auto it = Processed.find(Index);
    return it == Processed.end() ? nullptr : &it->second;
  }
  const TBitmap32* CurrentResized(int) const override { return nullptr; }
  bool NextFrame(int) override { return false; }
  double BitmapScale(const TBitmap32&, int, int) const override { return FZoom; }
  double Zoom() const override { return FZoom; }
  void SetZoom(double Zoom) override { FZoom = Zoom; }
  // Runs the real fit geometry with default options, so the result depends on the zoom alone; it
  // writes the new zoom back and returns the zoom width.
  int ZoomOut(const TBitmap32& Current, int, int) override {
    // No fit rule: the scale is the zoom, as BitmapScale says.
    TFitGeometry g;
    g.FFitOptions = TFitOptions{};
    g.FZoom = float(FZoom);
    g.ZoomOut(Current);
    FZoom = g.FZoom;
    return g.FZoomWidth;
  }
  void DropPreparedBitmaps(bool) override {}
  void SetFitOptions(int, bool) override {}
  bool Japanese = false;
  void SetPrepareOptions(bool, bool, TColor, bool J) override { Japanese = J; }
  // The engine's own composition over the fake's prepared bitmap, shown at the zoom factor.
  int Displays = 0;  // display frames the window asked for
  // Re-prepares the current spread unless AfterPageChange is set; in that case it shows whatever
  // Processed already holds. With no current image the spread is -1, and Spreads.at rejects it by
  // throwing.
  void DisplayFrame(TDisplayFrame& frame, const TDisplayOptions& Options, bool AfterPageChange,
                    int ViewWidth, int ViewHeight) override {
    ++Displays;
    const int spread = SpreadOfImage(Current);
    if (!AfterPageChange) PrepareSpread(spread, false, ViewWidth, ViewHeight);
    TSpreadFrames frames;
    frames.Current = frames.First = CurrentProcessed(spread);
    ComposeDisplayBitmap(frame, frames, FZoom, Options);
    frame.Info = PageInfo();
  }
  // Empty when no spread holds the current image; otherwise the caption text comes from the
  // spread's images, the page count and Japanese mode.
  TPageInfoText PageInfo() const override {
    const int spread = SpreadOfImage(Current);
    if (spread < 0) return {};
    const TSpreadRef s = Spreads[size_t(spread)];
    return SpreadInfoText(s.img1, s.img2, ImageCount(), Japanese,
                          [this](int32_t i) { return ImagePath(i); });
  }
  // Accepts tags 0 to 15 only and raises on any other.
  void SetRessampler(int Tag) override {
    if (Tag < 0 || Tag > 15) throw std::runtime_error("unknow ressampler.");
    LastRessampler = Tag;
  }
  bool MergeRight(int Image) const override { return Merge.at(size_t(Image)); }
  void SetMergeRight(int Image, bool Value) override { Merge.at(size_t(Image)) = Value; }
  std::vector<int> Rotations;  // the tags of RotateImage, in order
  void RotateImage(int, int Tag) override { Rotations.push_back(Tag); }
  void RotateAll(int) override {}
  void RefreshCache(int, int) override { ++CacheRefreshes; }
  // Saving records the name; printing gives a bitmap of the page's size and
  // colour. Both fail for a failing page.
  std::vector<std::string> Saved;
  std::vector<int> Printed;
  void SaveImageToFile(int Image, const std::string& FileName) override {
    const TFakePage& p = Pages.at(size_t(Image));
    if (p.Fails) throw std::runtime_error("Invalid stream format");
    Saved.push_back(FileName);
  }
  // Fills Out at the page's own size with the same grey rule as PrepareSpread, keyed by the image;
  // the placement on the sheet comes from PrintTargetRect.
  TRect PrintBitmap(int Image, const TRect& Printable, TBitmap32& Out) override {
    const TFakePage& p = Pages.at(size_t(Image));
    if (p.Fails) throw std::runtime_error("Invalid stream format");
    Printed.push_back(Image);
    Out.SetSize(p.Width, p.Height);
    Out.Clear(0xFF000000u | uint32_t(0x101010 * (Image % 15 + 1)));
    return PrintTargetRect(p.Width, p.Height, Printable);
  }

  // The driver: "book:N" gives N pages of 800 x 600, "tall:N" N pages of 800 x 3000; every
  // other path fails with the window's error box.
  TMainForm* F = nullptr;
  // Set for the whole of LoadArchives, so a load started during a load returns at once.
  bool FLoading = false;
  std::vector<std::string> Loaded;
  // Test-set resume pages by path. AutoLoadArchives uses one only when a single archive is loaded
  // and its page is above 0, since LoadArchives already shows page 0.
  std::map<std::string, int> LastPages;
  int Stored = 0;

  // F stays null unless the view is a TMainForm, and LoadArchives dereferences it.
  void Attach(IReaderView& View) override { F = dynamic_cast<TMainForm*>(&View); }
  void AutoLoadArchives(const std::vector<std::string>& Archives,
                        const TOnLoadingError& OnError) override {
    int last = Archives.size() == 1 && LastPages.count(Archives[0]) ? LastPages[Archives[0]] : -1;
    LoadArchives(Archives, OnError);
    if (last > 0) F->Navigator().DisplayPage(last, true);
  }
  void LoadArchives(const std::vector<std::string>& Archives,
                    const TOnLoadingError& OnError) override;
  bool Loading() const override { return FLoading; }
  void SetSelectingFile(bool) override {}
  void SetClosing() override {}
  void StoreReadingPosition() override { ++Stored; }
  TReaderOptions Applied;
  void ApplyOptions(const TReaderOptions& Options) override {
    Applied = Options;
    if (Options.Pipeline.FFilter >= 0 && Options.Pipeline.FFilter <= 15)
      LastRessampler = Options.Pipeline.FFilter;
  }
  std::vector<int> Neighbours;
  void LoadNeighbourFile(int Direction) override { Neighbours.push_back(Direction); }
  bool NeighbourEnabled() override { return Current != -1 && !FLoading; }
  // The preview of the fake: a 4 x 3 picture for a name ending in ".png".
  void LoadPreviewImage(TBitmap32& Bitmap, const std::string& FileName) override {
    // Any other name leaves Bitmap as it was.
    if (FileName.size() > 4 && FileName.substr(FileName.size() - 4) == ".png") {
      Bitmap.SetSize(4, 3);
      Bitmap.Clear(0xFF336699u);
    }
  }
};

}  // namespace brivell::test

namespace brivell::test {

// The reading position is stored even when a load is running, before the early return. A prefix up
// to the last '/' before the colon is skipped, so "dir/book:3" has kind "book" and 3 pages. A bad
// path reports through OnError when one is given, otherwise through the window's error box, and
// the other paths still load.
inline void TFakeEngine::LoadArchives(const std::vector<std::string>& Archives,
                                      const TOnLoadingError& OnError) {
  if (Current != -1) StoreReadingPosition();
  if (FLoading) return;
  FLoading = true;
  Pages.clear();
  Spreads.clear();
  Processed.clear();
  Current = -1;
  for (const std::string& path : Archives) {
    Loaded.push_back(path);
    const auto colon = path.find(':');
    const auto slash = path.rfind('/', colon);
    const size_t from = slash == std::string::npos ? 0 : slash + 1;
    const std::string kind = colon == std::string::npos ? path : path.substr(from, colon - from);
    if (colon == std::string::npos || (kind != "book" && kind != "tall")) {
      if (OnError)
        OnError(path);
      else
        F->Loader().ShowError(F->Loader().LoadErrorText(path));
      continue;
    }
    const int n = std::stoi(path.substr(colon + 1));
    for (int i = 0; i < n; ++i) Pages.push_back({800, kind == "tall" ? 3000 : 600});
  }
  const auto& c = F->Commands();
  // Grouping follows the window's menu check states, so toggling double page or cover before a
  // load changes the spreads.
  RecalcPages({c[TCommandId::acDoublePage].Checked, c[TCommandId::acCover].Checked,
               c[TCommandId::actForwardOnePage].Checked, c[TCommandId::acJapaneseMode].Checked});
  F->Navigator().DisplayPage(0, true);
  FLoading = false;
  // The cache refresh is posted only after FLoading is cleared, so the window sees an idle engine
  // when it runs.
  F->PostRefreshCache();
}

}  // namespace brivell::test
