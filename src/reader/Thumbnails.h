#pragma once
// The thumbnail strip's toolkit-free part: the grid arithmetic of the strip (213 x 300
// thumbnails in 218 x 305 cells), drawing one page entry's thumbnail, and the job through
// which a preparation worker draws one while the user-interface thread waits for it.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "brivellutils/Bitmap32.h"
#include "sources/ImageArchive.h"

namespace brivell {

inline constexpr int32_t kThumbWidth = 213;
inline constexpr int32_t kThumbHeight = 300;
inline constexpr int32_t kThumbCellWidth = 218;
inline constexpr int32_t kThumbCellHeight = 305;
inline constexpr int32_t kThumbMargin = 5;

// Columns of the grid in a strip of that width: at least one.
int32_t ThumbColumns(int32_t StripWidth);

// The top-left corner of grid cell Index in strip-view coordinates at that scroll position,
// as single-precision floats.
struct TThumbPlace {
  float Left = 0;
  float Top = 0;
};
TThumbPlace ThumbPlace(int32_t Index, int32_t Columns, int32_t ScrollPos);

// The bottom edge of the last of Count thumbnails, less the strip's height: the scroll-bar
// maximum before it is clamped (negative when everything fits).
int32_t ThumbScrollRange(int32_t Count, int32_t Columns, int32_t StripHeight);

// The scroll position that centres the row of Image in a strip of that height (before the
// scroll bar clamps it to its range).
int32_t ThumbCenterPos(int32_t Image, int32_t Columns, int32_t StripHeight);

// One drawn thumbnail: the picture at its final size and its rectangle in the 213 x 300 cell.
// The cell outside Rect is transparent.
struct TThumbnail {
  TBitmap32 Picture;
  TRect Rect;
};

// Draws Entry's thumbnail: the page decoded for a thumbnail (reduced where the format allows),
// made fully opaque, scaled with draft quality to floor(w x s) x floor(h x s) where w x h is
// the page's size after rotation and s = min(213 / w, 300 / h) as a single, and centred in
// the cell. Raises what decoding raises. Any thread, for entries no one changes meanwhile.
void DrawThumbnail(TImageArchive& Entry, TThumbnail& Out);

// One request for a thumbnail, shared by the thread that asked and the worker that draws it.
// State moves from jsQueued to jsDone or jsFailed when a worker has run it, or to jsDropped
// when queued work was dropped before it started (a page turn or a change of the book); the
// asker queues a new request then.
class TThumbnailJob {
 public:
  enum TState { jsQueued, jsDone, jsFailed, jsDropped };

  explicit TThumbnailJob(int32_t Image) : FImage(Image) {}
  int32_t Image() const { return FImage; }

  TState State() const;
  // jsQueued until the worker ends; then the result is the asker's to take.
  bool Finished() const { return State() != jsQueued; }
  // The picture and its rectangle once jsDone (moved out: call once).
  TThumbnail TakeResult();
  // The error text once jsFailed.
  std::string Error() const;

  // Worker side: runs the drawing (DrawThumbnail of Entry, or Draw) and records its outcome,
  // an exception making it jsFailed; then calls Wake.
  void Run(TImageArchive& Entry);
  void Run(const std::function<void(TThumbnail&)>& Draw);
  // The queued task went without running.
  void Drop();
  // Called (on the worker's thread) when the job finishes or is dropped: wakes the waiting
  // user-interface thread. Set before the job is queued.
  std::function<void()> Wake;

 private:
  void Finish(TState State);

  const int32_t FImage;
  mutable std::mutex FLock;
  TState FState = jsQueued;
  TThumbnail FResult;
  std::string FError;
};

}  // namespace brivell
