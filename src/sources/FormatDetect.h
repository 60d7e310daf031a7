#pragma once
// Format detection: which document source reads a path, from the name's extension and the
// file's first 8 bytes. Pure function of its inputs; any thread may call it.

#include <cstdint>
#include <string>

#include "sources/Streams.h"

namespace brivell {

// Format codes; 0 means no document source. Codes 1..9 are also the archive handler ids.
enum TFormatCode : uint8_t {
  fcNone = 0,
  fcRar = 1,
  fcZip = 2,
  fc7z = 3,
  fcTar = 4,
  fcCab = 5,
  fcArj = 6,
  fcLzh = 7,
  fcGz = 8,
  fcBz2 = 9,
  fcPdf = 10,
};

// ".tar", ".cbt", ".arj", ".lzh", ".gz", ".bz2" by name alone (the file is not opened);
// otherwise the signatures "Rar!", "MSCF", "%PDF", "PK", "7z" in that order, then ".cbr"/
// ".rar" -> RAR and ".cbz"/".zip" -> zip. With Stream, it is rewound and read (and left
// open); without, FileName is opened and closed again. Raises EStreamError when the file
// cannot be opened or read.
uint8_t DetectFormat(const std::string& FileName, TStream* Stream = nullptr);

// The extension from the last "." after the last "/", lower-cased ("" when none).
std::string LowerExtension(const std::string& FileName);

}  // namespace brivell
