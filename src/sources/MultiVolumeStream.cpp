/*
 * Presents an opened file and the regular files that sort after it in its folder as one read-only
 * byte sequence. The list of following files is built only on the first move past volume 0. Later
 * volumes are opened as reads or seeks reach them, then kept in FStreams. FIndex is the volume
 * under the cursor, and each move to a volume rewinds it to its start.
 */
#include "sources/MultiVolumeStream.h"

#include <dirent.h>
#include <sys/stat.h>

#include "base/Path.h"
#include "sources/Folders.h"

namespace brivell {

TMultiVolumeStream::TMultiVolumeStream(const std::string& First, bool Alphabetic)
    : FFiles(true, Alphabetic) {
  FStreams.push_back(std::make_unique<TFileStream>(First, TFileMode::fmOpenRead));
}

void TMultiVolumeStream::BuildVolumeList() {
  const std::string& first = FStreams[0]->FileName();
  const std::string folder = ExtractFilePath(first);
  if (DIR* dir = opendir(FolderToOpen(folder).c_str())) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      const std::string path = folder + e->d_name;
      struct stat st {};
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) FFiles.Add(path);
    }
    closedir(dir);
  }
  FFiles.Sort();
  size_t k = 0;
  if (FFiles.Find(first, k)) {
    // Drops the names sorted before the opened file, so entry i is the file that volume i is
    // opened from. With name.001 to name.003 and name.002 opened, k is 1 and entry 0 becomes
    // name.002.
    FFiles.DeleteRange(0, k);
  } else {
    // The opened file vanished from its folder: it stays the only volume.
    FFiles.Clear();
    FFiles.Add(first);
  }
}

bool TMultiVolumeStream::NextVolume() {
  // The folder is read only once, on the first attempt to leave volume 0.
  if (FStreams.size() == 1 && FFiles.Count() == 0) BuildVolumeList();
  const size_t next = size_t(FIndex) + 1;
  // Volumes already opened are reused; a new stream is opened only for the next name in the list.
  if (next >= FStreams.size()) {
    if (next >= FFiles.Count()) return false;
    try {
      FStreams.push_back(std::make_unique<TFileStream>(FFiles[next], TFileMode::fmOpenRead));
    } catch (const EStreamError&) {
      return false;
    }
  }
  FIndex = int32_t(next);
  FStreams[next]->Seek(0, TSeekOrigin::soBeginning);
  return true;
}

int TMultiVolumeStream::Read(void* Buffer, uint32_t Count, uint32_t* Processed) {
  auto* out = static_cast<uint8_t*>(Buffer);
  uint32_t done = 0;
  int result = 0;
  try {
    done = uint32_t(FStreams[size_t(FIndex)]->Read(out, Count));
    // A short read means the current volume ended; the rest comes from the start of the following
    // volumes.
    while (done < Count) {
      if (!NextVolume()) {
        result = 1;
        break;
      }
      done += uint32_t(FStreams[size_t(FIndex)]->Read(out + done, Count - done));
    }
  } catch (const EStreamError&) {
    result = 1;
  }
  if (Processed) *Processed = done;
  return result;
}

int TMultiVolumeStream::Seek(int64_t Offset, TSeekOrigin Origin, uint64_t* NewPosition) {
  try {
    switch (Origin) {
      case TSeekOrigin::soBeginning: {
        if (Offset < 0) return 1;
        FIndex = 0;
        int64_t sum = 0;
        // An offset equal to a volume's size stays at that volume's end. With two 100-byte
        // volumes, offset 150 moves to volume 1 at 50 and reports 150.
        while (FStreams[size_t(FIndex)]->Size() < Offset) {
          const int64_t size = FStreams[size_t(FIndex)]->Size();
          Offset -= size;
          sum += size;
          if (!NextVolume()) return 1;
        }
        FStreams[size_t(FIndex)]->Seek(Offset, TSeekOrigin::soBeginning);
        if (NewPosition) *NewPosition = uint64_t(sum + Offset);
        return 0;
      }
      case TSeekOrigin::soCurrent: {
        if (Offset < 0) return 1;
        for (;;) {
          TFileStream& cur = *FStreams[size_t(FIndex)];
          const int64_t left = cur.Size() - cur.Position();
          if (left >= Offset) break;
          Offset -= left;
          if (!NextVolume()) return 1;
        }
        const int64_t pos = FStreams[size_t(FIndex)]->Seek(Offset, TSeekOrigin::soCurrent);
        int64_t before = 0;
        // The reported position is the sum of the earlier volumes' sizes plus the position within
        // the current one.
        for (int32_t k = 0; k < FIndex; ++k) before += FStreams[size_t(k)]->Size();
        if (NewPosition) *NewPosition = uint64_t(before + pos);
        return 0;
      }
      case TSeekOrigin::soEnd: {
        const int64_t pos = FStreams[size_t(FIndex)]->Seek(Offset, TSeekOrigin::soEnd);
        if (NewPosition) *NewPosition = uint64_t(pos);
        return 0;
      }
    }
  } catch (const EStreamError&) {
    return 1;
  }
  return 1;
}

}  // namespace brivell
