/*
 * Adapts the settings store to the load driver: a history row's id and last page are read as
 * 64-bit integers and narrowed to 32 bits, and the last open folder is written back as an option.
 */
#include "reader/LoadDriverConfig.h"

#include <algorithm>
#include <limits>

namespace brivell {

namespace {

// Saturates instead of wrapping, so 5000000000 becomes 2147483647.
int32_t ClampInt32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

}  // namespace

TComicRow TConfigLoadSettings::OpenComic(const std::string& Path) {
  const IJsonValue row = FConfig.openComic(Path);
  TComicRow out;
  // Without a history row the result stays a default-constructed TComicRow.
  if (row) {
    out.Id = ClampInt32(row->GetInteger("id"));
    out.LastPage = ClampInt32(row->GetInteger("lastpage"));
  }
  return out;
}

void TConfigLoadSettings::SetLastOpenFolder(const std::string& Folder) {
  FConfig.setOption(opt::lastopenfolder, Folder);
}

}  // namespace brivell
