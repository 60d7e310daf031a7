#pragma once
// ComicInfo.xml, the metadata file many comic archives and folders carry beside their pages:
// the reader takes the reading direction from its <Manga> element.
//
// The file comes from the book, so it is read by a small reader of its own: at most
// kMaxComicInfoBytes, no document type declarations with an internal subset, no entities
// beyond the five predefined ones and character references, nesting at most 64 deep. A file
// that is not well-formed by these rules counts as absent. Pure functions, any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brivell {

// A ComicInfo.xml larger than this is not read.
inline constexpr size_t kMaxComicInfoBytes = 1 << 20;

struct TComicInfo {
  bool Valid = false;                // the file was read: a well-formed <ComicInfo> document
  std::optional<std::string> Manga;  // the text of <ComicInfo><Manga>, trimmed
};

// True when the last part of an inner path or file name is "ComicInfo.xml", in any case.
bool IsComicInfoName(std::string_view Path);

// Reads Xml; never raises. Invalid (Valid false) for a damaged or oversized file.
TComicInfo ParseComicInfo(std::span<const uint8_t> Xml);

// The book asks to be read right to left: <Manga>YesAndRightToLeft</Manga>.
bool ReadsRightToLeft(const TComicInfo& Info);

}  // namespace brivell
