/*
 * Builds the bitmap the view shows for a spread at a given display scale, from the first of these
 * that applies: a copy at scale 1, the spread's shared display-size frame, an empty bitmap, or a
 * fast resample into Own. The background comes from the options, or from the border colour of the
 * spread's first frame. The two resamplers are made once on first use and shared by every call.
 */
#include "reader/DisplayFrame.h"

#include "base/Rounding.h"
#include "brivellutils/PixelOps.h"
#include "reader/PageInfo.h"
#include "reader/PageLayout.h"

namespace brivell {

namespace {

const std::shared_ptr<const IResampler>& Draft() {
  static const std::shared_ptr<const IResampler> r = std::make_shared<TDraftResampler>();
  return r;
}

const std::shared_ptr<const IResampler>& Nearest() {
  static const std::shared_ptr<const IResampler> r = std::make_shared<TNearestResampler>();
  return r;
}

}  // namespace

void ComposeDisplayBitmap(TDisplayFrame& Frame, const TSpreadFrames& Frames, double Scale,
                          const TDisplayOptions& Options) {
  // A spread without a current frame is treated as an empty bitmap.
  static const TBitmap32 kEmpty;
  const TBitmap32& b = Frames.Current ? *Frames.Current : kEmpty;
  Frame.Scale = Scale;
  if (Options.AutoBackground && !b.Empty())
    Frame.Background = ColorOf(DominantBorderColor(Frames.First ? *Frames.First : b));
  else
    Frame.Background = Options.BackColor;

  // A shared bitmap from an earlier spread is released first; the display-size branch returns
  // early and leaves Own as it was.
  Frame.Shared.reset();
  if (Scale == 1) {
    Frame.Own = b;
  } else if (Frames.Resized) {
    Frame.Shared = Frames.Resized;
    return;
  } else if (b.Empty()) {
    Frame.Own = TBitmap32();
  } else {
    // Point sampling from scale 2 on (for example 2.5); draft for 1.5 or 0.5.
    const IResampler& resampler = Scale >= 2 ? *Nearest() : *Draft();
    TBitmap32& d = Frame.Own;
    // A 1000 x 700 frame at scale 0.5 gives 500 x 350; a tiny scale can round either side to 0,
    // leaving d empty.
    d.SetSize(RoundHalfEven(b.Width() * Scale), RoundHalfEven(b.Height() * Scale));
    if (d.Empty()) {
      // A scale that rounds the page away shows nothing.
    } else if (b.DrawMode == TDrawMode::dmOpaque) {
      // Straight from the spread's frame, without a copy of it.
      resampler.Resample(d, d.BoundsRect(), d.BoundsRect(), b, b.BoundsRect());
      d.Changed();
    } else {
      // A copy marked opaque, so the resampler reads it as opaque while b keeps its own draw mode.
      TBitmap32 src(b);
      src.DrawMode = TDrawMode::dmOpaque;
      resampler.Resample(d, d.BoundsRect(), d.BoundsRect(), src, src.BoundsRect());
      d.Changed();
    }
  }
  // The bitmap is marked opaque even when it was copied at scale 1 from a frame with another draw
  // mode.
  Frame.Own.DrawMode = TDrawMode::dmOpaque;
}

TPageInfoText SpreadInfoText(int32_t Img1, int32_t Img2, int32_t PageCount, bool Japanese,
                             const std::function<std::string(int32_t)>& PathOf) {
  const TPageInfo spread(Img1, Img2);
  return {PageText(spread, PageCount, Japanese), PageCaption(spread, Japanese, PathOf)};
}

}  // namespace brivell
