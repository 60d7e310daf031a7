#pragma once
// Getting pages out of the reader without a user interface: the names and filter choices of
// the save dialog, the print geometry of one image, the images a print job covers, and the
// bitmap printed for a page. The window's save, print and clipboard commands and
// brivell-cli's save command use these. No state; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "brivellutils/Bitmap32.h"
#include "brivellutils/ImageDecode.h"
#include "reader/ResamplerChoice.h"

namespace brivell {

class TImageArchive;

// The save dialog's filter entries, in order; the filter index (from 1) is the image type
// number (TImageType: 1 PNG, 2 JPEG, 3 GIF, 4 BMP, 5 WebP, 6 TIFF, 7 AVIF, 8 JPEG XL; HEIF
// has no encoder and no entry).
struct TSaveFilter {
  const char* Caption;   // "PNG Image"
  const char* Patterns;  // "*.png"
};
const std::vector<TSaveFilter>& SaveFilters();

// The extension saved for an image type (".png"); empty for itUnk.
std::string SaveExtension(TImageType Type);

// The name the save dialog proposes for a page entry's path within its book: its file name
// without the extension ("Chapter 1/p007.jpg" -> "p007"). Both "/" and "\" separate folders,
// as archives made on either system store them.
std::string ProposedSaveName(const std::string& EntryPath);

// The name saved under: FileName itself when its extension is an image type, else FileName
// with the extension of the filter index (1..8) appended; out of range: unchanged.
std::string WithSaveExtension(const std::string& FileName, int FilterIndex);

// Where one image of Width x Height goes on a printable area: scaled to fit (the factor
// kept in single precision), truncated to whole device pixels and centred.
TRect PrintTargetRect(int32_t Width, int32_t Height, const TRect& Printable);

enum class TPrintRange : uint8_t { prAllPages, prSelection, prPageRange };

// The image indexes of one print job, in order: every image; only Current; or From..To
// (image indexes from 0, clamped to the book). Empty for an empty book.
std::vector<int> PrintImageIndexes(TPrintRange Range, int From, int To, int Current, int Count);

// The bitmap printed for a page on a printable area, and where it goes (PrintTargetRect):
// decoded at natural size with its rotation (emPrint) and, when the target is smaller,
// reduced to the target's size with the user's resampler; an image that must be enlarged
// stays at natural size (the printer scales it). Raises what decoding raises.
TRect PrintBitmap(TImageArchive& Entry, const TResamplerChoice& Resampler, const TRect& Printable,
                  TBitmap32& Out);

}  // namespace brivell
