// Compiled only while the 7-Zip sources do not provide CreateSevenArchive: without them
// codes 2..9 have no source.
#include "sources/SourceSelection.h"

namespace brivell {

std::shared_ptr<TArchive> CreateSevenArchive(uint8_t, ILoadContext&, const std::string&) {
  return nullptr;
}

}  // namespace brivell
