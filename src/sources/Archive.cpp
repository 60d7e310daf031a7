#include "sources/Archive.h"

#include <algorithm>
#include <cmath>

namespace brivell {

TArchive::TArchive(ILoadContext& Context, const std::string& FileName)
    : FContext(Context), FFileName(FileName), FId(Context.OpenComic(FileName)) {}

void TDynamicArchive::GetBitmap(int32_t PageNum, TBitmap32& Bitmap) {
  TBitmap32 temp;
  GetBitmap32(PageNum, temp, TExtractMode::emIdeal, TRotateOption::roNormal);
  Bitmap = temp;
}

namespace {
thread_local TFitScaleScope* gFitScaleScope = nullptr;
}  // namespace

TFitScaleScope::TFitScaleScope(TFitScale FitScale, bool AllowDivided)
    : FFitScale(std::move(FitScale)), FAllowDivided(AllowDivided), FOuter(gFitScaleScope) {
  gFitScaleScope = this;
}

TFitScaleScope::~TFitScaleScope() {
  gFitScaleScope = FOuter;
}

double TFitScaleScope::Current(int32_t Width, int32_t Height) {
  if (!gFitScaleScope || !gFitScaleScope->FFitScale) return 1;
  return gFitScaleScope->FFitScale(Width, Height);
}

int TFitScaleScope::Divisor(int32_t Width, int32_t Height) {
  if (!gFitScaleScope || !gFitScaleScope->FAllowDivided || Width <= 0 || Height <= 0) return 1;
  const double scale = Current(Width, Height);
  if (!(scale > 0) || !(scale <= 0.5)) return 1;
  // The shown size, with a margin for the rounding of the scale to single precision.
  const double shownW = Width * scale * (1 + 1e-6), shownH = Height * scale * (1 + 1e-6);
  for (int d = 8; d > 1; d /= 2) {
    const int32_t w = (Width + d - 1) / d, h = (Height + d - 1) / d;
    if (w < shownW || h < shownH) continue;
    // The smaller page must show at the same size, unenlarged: a zoom that no fit rule
    // governs scales a page by its own pixel size, and would show it smaller.
    const double small = Current(w, h);
    if (small * w <= w + 0.5 && std::abs(small * w - scale * Width) <= d) return d;
  }
  return 1;
}

void TFitScaleScope::NoteDivisor(int Divisor) {
  TFitScaleScope* s = gFitScaleScope;
  if (!s) return;
  s->FMinDivisor = s->FMinDivisor ? std::min(s->FMinDivisor, Divisor) : Divisor;
  s->FMaxDivisor = std::max(s->FMaxDivisor, Divisor);
}

}  // namespace brivell
