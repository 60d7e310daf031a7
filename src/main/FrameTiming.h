#pragma once
// Timing of the window for benchmark scripts, off unless the environment asks for it:
// with BRIVELL_FRAME_TIMES=N (1..1000) the window writes one line to standard error each
// time the page view has painted a page it had not painted before,
//
//   brivell: frame K image I at S.NNNNNNNNN
//
// (K counts from 1, I is the current image, S.N the system's real-time clock in seconds),
// turns to the next page after each of the first N - 1 such frames (a load may still be
// running: that is the page turn during the background load; while the next page cannot be
// shown yet the turn is asked for again every 2 ms), and after frame N ends the
// process at once, writing nothing to the settings store. A script compares the times with
// its own clock taken just before it started the program. User-interface thread only.

#include <cstdint>
#include <functional>

namespace brivell {

class TImageViewer;
class IBookPipeline;
class TCommand;

class TFrameTiming {
 public:
  // The frame count asked for by BRIVELL_FRAME_TIMES, 0 when unset or not a count.
  static int32_t RequestedFrames();

  // Watches View's paints; NextPage turns the page.
  TFrameTiming(int32_t Frames, TImageViewer& View, IBookPipeline& Book, TCommand& NextPage);

 private:
  void Painted();
  void Turn();

  int32_t FFrames;
  int32_t FSeen = 0;
  int32_t FLastImage = -1;
  IBookPipeline& FBook;
  TCommand& FNextPage;
};

}  // namespace brivell
