#include "sources/Archive.h"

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

TFitScaleScope::TFitScaleScope(TFitScale FitScale)
    : FFitScale(std::move(FitScale)), FOuter(gFitScaleScope) {
  gFitScaleScope = this;
}

TFitScaleScope::~TFitScaleScope() {
  gFitScaleScope = FOuter;
}

double TFitScaleScope::Current(int32_t Width, int32_t Height) {
  if (!gFitScaleScope || !gFitScaleScope->FFitScale) return 1;
  return gFitScaleScope->FFitScale(Width, Height);
}

}  // namespace brivell
