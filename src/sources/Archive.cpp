#include "sources/Archive.h"

namespace brivell {

TArchive::TArchive(ILoadContext& Context, const std::string& FileName)
    : FContext(Context), FFileName(FileName), FId(Context.OpenComic(FileName)) {}

void TDynamicArchive::GetBitmap(int32_t PageNum, TBitmap32& Bitmap) {
  TBitmap32 temp;
  GetBitmap32(PageNum, temp, TExtractMode::emIdeal, TRotateOption::roNormal);
  Bitmap = temp;
}

}  // namespace brivell
