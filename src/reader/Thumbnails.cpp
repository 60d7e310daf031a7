/*
 * Lays thumbnails out in a grid of fixed cells, scales one page into its cell, and passes the
 * drawing across threads. The grid functions turn an index, a column count and a scroll position
 * into places and scroll limits. TThumbnailJob stores the result under its lock before it moves
 * the state, so a waiter that sees the job finished can read the result.
 */
#include "reader/Thumbnails.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <utility>

#include "base/Rounding.h"

namespace brivell {

// Counts whole cells only: a strip 500 wide gives 500 / 218 = 2 columns, and one narrower than 218
// still gives 1.
int32_t ThumbColumns(int32_t StripWidth) {
  return std::max(1, StripWidth / kThumbCellWidth);
}

// Index 3 with 2 columns at scroll 100 gives left 1 x 218 + 5 = 223 and top 1 x 305 - 100 + 5 =
// 210.
TThumbPlace ThumbPlace(int32_t Index, int32_t Columns, int32_t ScrollPos) {
  Columns = std::max(1, Columns);
  return {float((Index % Columns) * kThumbCellWidth + kThumbMargin),
          float(int64_t(Index / Columns) * kThumbCellHeight - ScrollPos + kThumbMargin)};
}

// Five thumbnails in 2 columns under a 600-high strip: the last row is 2, its bottom is 2 x 305 +
// 5 + 300 = 915, and the range is 915 - 600 = 315.
int32_t ThumbScrollRange(int32_t Count, int32_t Columns, int32_t StripHeight) {
  if (Count <= 0) return -StripHeight;
  Columns = std::max(1, Columns);
  const double lastBottom =
      double((Count - 1) / Columns) * kThumbCellHeight + kThumbMargin + kThumbHeight;
  return RoundHalfEven(lastBottom) - StripHeight;
}

// Image 5 with 2 columns in a 600-high strip: row top 610, less (600 - 305) / 2 = 147, plus 5,
// gives 468.
int32_t ThumbCenterPos(int32_t Image, int32_t Columns, int32_t StripHeight) {
  Columns = std::max(1, Columns);
  return (Image / Columns) * kThumbCellHeight - (StripHeight - kThumbCellHeight) / 2 + kThumbMargin;
}

void DrawThumbnail(TImageArchive& Entry, TThumbnail& Out) {
  static const auto draft = std::make_shared<const TDraftResampler>();
  TBitmap32 page;
  TImageSize full = Entry.SaveToThumbnail(page);
  if (full.Width <= 0 || full.Height <= 0) full = {page.Width(), page.Height()};
  // Out is reset first, so an empty page leaves both an empty picture and an empty rectangle.
  Out.Picture = TBitmap32();
  Out.Rect = {};
  if (page.Empty() || full.Width <= 0 || full.Height <= 0) return;
  // The scale is a single, as the grid's other values.
  const float s =
      float(std::min(double(kThumbWidth) / full.Width, double(kThumbHeight) / full.Height));
  // A 1000 x 2000 page gives s = min(0.213, 0.15) = 0.15, so the thumbnail is 150 x 300, at left
  // (213 - 150) / 2 = 31 and top 0.
  const auto w = int32_t(std::floor(double(full.Width) * double(s)));
  const auto h = int32_t(std::floor(double(full.Height) * double(s)));
  const int32_t left = (kThumbWidth - w) / 2;
  const int32_t top = (kThumbHeight - h) / 2;
  Out.Rect = {left, top, left + w, top + h};
  if (w <= 0 || h <= 0) return;
  const size_t n = page.PixelCount();
  TColor32* bits = page.Bits();
  // Sets the top byte of every pixel so the thumbnail comes out opaque, then draws in opaque mode.
  for (size_t i = 0; i < n; ++i) bits[i] |= 0xFF000000u;
  page.DrawMode = TDrawMode::dmOpaque;
  page.Resampler = draft;
  Out.Picture.SetSizeForOverwrite(w, h);
  page.DrawTo(Out.Picture, Out.Picture.BoundsRect());
}

TThumbnailJob::TState TThumbnailJob::State() const {
  std::lock_guard guard(FLock);
  return FState;
}

TThumbnail TThumbnailJob::TakeResult() {
  std::lock_guard guard(FLock);
  return std::move(FResult);
}

std::string TThumbnailJob::Error() const {
  std::lock_guard guard(FLock);
  return FError;
}

void TThumbnailJob::Run(TImageArchive& Entry) {
  Run([&Entry](TThumbnail& Out) { DrawThumbnail(Entry, Out); });
}

void TThumbnailJob::Run(const std::function<void(TThumbnail&)>& Draw) {
  TThumbnail result;
  std::string error;
  bool ok = true;
  try {
    Draw(result);
  } catch (const std::exception& e) {
    ok = false;
    error = e.what();
  } catch (...) {
    ok = false;
  }
  {
    std::lock_guard guard(FLock);
    // Result and error are stored before the state changes, so a waiter that sees jsDone finds
    // them in place. A non-standard exception leaves the error text empty.
    FResult = std::move(result);
    FError = std::move(error);
  }
  Finish(ok ? jsDone : jsFailed);
}

void TThumbnailJob::Drop() {
  Finish(jsDropped);
}

void TThumbnailJob::Finish(TState State) {
  {
    std::lock_guard guard(FLock);
    // Only the first outcome counts. A Drop after Run, or a second Run, leaves the state as it is
    // and does not call Wake again.
    if (FState != jsQueued) return;
    FState = State;
  }
  if (Wake) Wake();
}

}  // namespace brivell
