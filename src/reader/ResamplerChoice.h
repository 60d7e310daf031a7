#pragma once
// The user's scaling method: which resampler (and kernel) the sixteen filter choices select,
// and how a bitmap is given that choice.

#include <cstdint>

#include "brivellutils/Bitmap32.h"

namespace brivell {

enum class TResamplerClass : uint8_t { rcNearest, rcDraft, rcKernel, rcFFLinear, rcFFLanczos };
enum class TKernelClass : uint8_t {
  kcNone,
  kcBox,
  kcLinear,
  kcCosine,
  kcSpline,
  kcCubic,
  kcMitchell,
  kcLanczos,
  kcGaussian,
  kcBlackman,
  kcHann,
  kcHamming,
  kcSinsh,
  kcHermite
};

// FResampler and FKernel of the main window; FKernel means something only for rcKernel.
struct TResamplerChoice {
  TResamplerClass FResampler = TResamplerClass::rcDraft;
  TKernelClass FKernel = TKernelClass::kcNone;
  bool operator==(const TResamplerChoice&) const = default;
};

// The choice for a "filter" index 0-15 (the resampler commands' tags). Any other index
// raises EBrivellError "unknow ressampler.".
TResamplerChoice SetRessampler(int32_t Index);
// The index of a choice (the command tag that shows as checked); -1 when none matches.
int32_t RessamplerIndex(const TResamplerChoice& Choice);

// Gives Bitmap the chosen resampler unless it already has one of that class (and, for the
// kernel resampler, a kernel of that class), or while the page is being dragged. Returns
// true when it gave the bitmap a new resampler object. The bitmap must be used by the
// calling thread alone.
bool ApplyResampler(TBitmap32& Bitmap, const TResamplerChoice& Choice, bool Dragging = false);

// Whether a resampler object is of the chosen class (and kernel).
bool ResamplerMatches(const IResampler* Resampler, const TResamplerChoice& Choice);

}  // namespace brivell
