#pragma once
// TMultiVolumeStream: a read-only input stream that continues past the end of the opened
// file into the files that follow it, in natural order, in its folder (multi-volume 7z
// sets). Answers only read and seek, with the 7-Zip result codes (0 done, 1 failed).
//
// Used by one thread at a time (the loading thread, from inside the 7-Zip calls).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/NaturalCompare.h"
#include "sources/Streams.h"

namespace brivell {

class TMultiVolumeStream {
 public:
  // Opens First as volume 0; raises EStreamError when it cannot be opened.
  TMultiVolumeStream(const std::string& First, bool Alphabetic);

  // Reads Count bytes, moving on to the next volumes as each one ends. 1 when the last
  // volume ended first (Processed then holds what was read).
  int Read(void* Buffer, uint32_t Count, uint32_t* Processed);
  // From the start: across volumes from volume 0. From the current position: forward only
  // (a negative offset fails). From the end: relative to the end of the current volume only,
  // the new position being the one within that volume.
  int Seek(int64_t Offset, TSeekOrigin Origin, uint64_t* NewPosition);

  int32_t VolumeCount() const { return int32_t(FStreams.size()); }
  int32_t CurrentVolume() const { return FIndex; }

 private:
  bool NextVolume();
  void BuildVolumeList();

  std::vector<std::unique_ptr<TFileStream>> FStreams;
  TLogicalStringList FFiles;
  int32_t FIndex = 0;
};

}  // namespace brivell
