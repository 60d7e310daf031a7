/*
 * Implements the thumbnail object. Initialize or Load records the path and checks once whether the
 * file can be read. GetLocation turns that check into E_FAIL and fixes the size that Extract uses,
 * falling back to 100 x 100. GetThumbnail instead takes its own Cx x Cx square. Both extraction
 * calls pass the path to ExtractFirstImage and shrink the page with ScaleToFit, and only Extract
 * applies automatic levels. Each call that can raise catches everything and answers a result code,
 * leaving Bitmap empty on failure.
 */
#include "thumbnailer/CBThumb.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "brivellutils/PixelOps.h"
#include "thumbnailer/ThumbExtract.h"

namespace brivell::thumb {

HRESULT TCBThumb::Initialize(const std::string& Path, uint32_t /*Mode*/) {
  try {
    FFileName = Path;
    // The lock state is sampled only here, so a file unlocked later still fails GetLocation until
    // Initialize runs again.
    FFileError = FileLocked();
    return S_OK;
  } catch (...) {
    return 1;
  }
}

HRESULT TCBThumb::Load(const std::string& Path, uint32_t Mode) {
  return Initialize(Path, Mode);
}

bool TCBThumb::FileLocked() const {
  // Non-blocking, so that a FIFO given as the file cannot hold the caller.
  const int fd = ::open(FFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  bool locked = false;
  struct stat st {};
  // A directory, device or FIFO counts as locked, so no extraction is ever tried on it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    locked = true;
  } else if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    // A writer holding an exclusive lock is the nearest thing to a file shared without read
    // access.
    locked = errno == EWOULDBLOCK;
  } else {
    ::flock(fd, LOCK_UN);
  }
  ::close(fd);
  return locked;
}

HRESULT TCBThumb::GetLocation(int32_t* Priority, const TSize* RequestedSize,
                              uint32_t /*ColorDepth*/, uint32_t* Flags) {
  try {
    HRESULT result = S_OK;
    if (Priority) *Priority = 0;
    if (Flags) {
      if (*Flags & IEIFLAG_ASYNC) result = E_PENDING;
      *Flags |= IEIFLAG_CACHE | IEIFLAG_REFRESH;
    }
    // Priority and Flags are written before this test, so the caller gets them even when a locked
    // file answers E_FAIL.
    if (FFileError) return E_FAIL;
    FSize = RequestedSize ? *RequestedSize : kDefaultThumbSize;
    return result;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TCBThumb::Extract(TBitmap32& Bitmap) {
  try {
    TBitmap32 page;
    TImageSize full;
    const TImageSize box{FSize.cx, FSize.cy};
    ExtractFirstImage(FFileName, page, box, &full);
    if (!ScaleToFit(page, box.Width, box.Height, full)) {
      Bitmap = TBitmap32();
      return 1;
    }
    ApplyAutoLevels(page, false);
    Bitmap = std::move(page);
    return S_OK;
  } catch (...) {
    Bitmap = TBitmap32();
    return 1;
  }
}

HRESULT TCBThumb::GetThumbnail(uint32_t Cx, TBitmap32& Bitmap, TThumbAlpha& Alpha) {
  try {
    Bitmap = TBitmap32();
    // Cx becomes an int32_t side below; zero or a value above INT32_MAX could give no valid
    // square.
    if (Cx == 0 || Cx > uint32_t(INT32_MAX)) return S_FALSE;
    const int32_t side = int32_t(Cx);
    TBitmap32 page;
    TImageSize full;
    ExtractFirstImage(FFileName, page, {side, side}, &full);
    if (!ScaleToFit(page, side, side, full)) return S_FALSE;
    Bitmap = std::move(page);
    Alpha = TThumbAlpha::WTSAT_RGB;
    return S_OK;
  } catch (...) {
    Bitmap = TBitmap32();
    return S_FALSE;
  }
}

HRESULT TCBThumb::GetDateStamp(timespec& Time) const {
  struct stat st {};
  if (::stat(FFileName.c_str(), &st) != 0) return 1;
  Time = st.st_mtim;
  return S_OK;
}

}  // namespace brivell::thumb
