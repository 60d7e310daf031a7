/*
 * Test entries built on TImageArchive that the book and pipeline tests append in place of real
 * images. Add hands ownership to the list or book and returns a reference, which the test keeps so
 * it can set fields and read counters. Page casts an entry back. Both decode paths go through Note
 * and then Draw, so counting, logging, delay and failure behave the same way for whole-image and
 * single-frame decodes.
 */
#pragma once
// A page entry that draws its pixels instead of decoding: a solid colour (or a gradient),
// any number of animation frames, an optional failure, and counters of its decodes.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brivellutils/Errors.h"
#include "reader/Book.h"
#include "sources/ImageArchive.h"

namespace brivell::test {

// Records which pages were decoded, in order, across threads.
struct TDecodeLog {
  // Guards Names, because pipeline workers call Add concurrently.
  std::mutex Lock;
  std::vector<std::string> Names;
  void Add(const std::string& n) {
    std::lock_guard<std::mutex> g(Lock);
    Names.push_back(n);
  }
  // Returns a copy taken under the lock, so a test can read the log while workers still append.
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> g(Lock);
    return Names;
  }
};

class TFakePage : public TImageArchive {
 public:
  TFakePage(std::string Name, int32_t W, int32_t H, int32_t Volume = 1,
            TColor32 Color = 0xFF808080u)
      : FW(W), FH(H), FColor(Color) {
    FPath = std::move(Name);
    FVolume = Volume;
  }

  // Frames is cleared before Note, so a page with FFail set throws and leaves no frames. Each
  // frame's colour is offset by its index, and only an animation gets a delay of 100.
  void SaveToBitmap32(TBitmap32Frames& Frames, TExtractMode) override {
    Frames.Clear();
    Note();
    for (int32_t i = 0; i < FFrames; ++i) {
      TBitmap32Frame& f = Frames.Add();
      Draw(f, i);
      f.FDelay = FFrames > 1 ? 100 : 0;
    }
  }
  void SaveToBitmap32Frame(TBitmap32& Bitmap, TExtractMode) override {
    Note();
    Draw(Bitmap, 0);
  }
  TImageSize GetSize() override {
    if (FFailSize) throw EInvalidGraphic("Invalid stream format");
    return {FW, FH};
  }
  void SaveToFile(const std::string&) override {}

  int32_t FW, FH;
  TColor32 FColor;
  int32_t FFrames = 1;
  bool FFail = false;
  bool FFailSize = false;
  bool FGradient = false;
  int FSleepMs = 0;
  TDecodeLog* FLog = nullptr;
  // Atomic because workers increment it while the test thread sums it.
  std::atomic<int> FDecodes{0};

 private:
  // The count and the log entry come before the sleep and the throw, so slow and failing decodes
  // are counted too.
  void Note() {
    ++FDecodes;
    if (FLog) FLog->Add(FPath);
    if (FSleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(FSleepMs));
    if (FFail) throw EInvalidGraphic("Invalid stream format");
  }
  // A left or right turn swaps the sides, so 300 x 200 is drawn as 200 x 300. The gradient
  // overwrites the fill with opaque pixels whose green value rises with x; at width 256, x = 255
  // gives 254.
  void Draw(TBitmap32& b, int32_t frame) const {
    const bool quarter = FRotate == TRotateOption::roLeft || FRotate == TRotateOption::roRight;
    b.SetSize(quarter ? FH : FW, quarter ? FW : FH);
    b.Clear(FColor + TColor32(frame));
    if (FGradient)
      for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
          b.SetPixel(x, y, 0xFF000000u | TColor32((x * 255) / b.Width()) << 8);
  }
};

// Moving the unique_ptr into the list leaves the pointed-to page where it is, so the returned
// reference stays valid while the list owns it.
inline TFakePage& Add(TImageList& list, std::string name, int32_t w, int32_t h, int32_t volume = 1,
                      TColor32 color = 0xFF808080u) {
  auto p = std::make_unique<TFakePage>(std::move(name), w, h, volume, color);
  TFakePage& r = *p;
  list.push_back(std::move(p));
  return r;
}

// Precondition: entry i was created by an Add overload, otherwise the static_cast is invalid.
inline TFakePage& Page(TImageList& list, size_t i) {
  return static_cast<TFakePage&>(*list[i]);
}

inline TFakePage& Add(TBook& book, std::string name, int32_t w, int32_t h, int32_t volume = 1,
                      TColor32 color = 0xFF808080u) {
  auto p = std::make_unique<TFakePage>(std::move(name), w, h, volume, color);
  TFakePage& r = *p;
  book.Append(std::move(p));
  return r;
}

inline TFakePage& Page(const TBook& book, size_t i) {
  return static_cast<TFakePage&>(book[i]);
}

}  // namespace brivell::test
