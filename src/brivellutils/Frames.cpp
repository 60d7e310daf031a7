/*
 * The list owns its frames through unique_ptr, so a reference returned by Add stays valid as the
 * list grows, until Delete or Clear removes that frame; each rotation turns every frame in place.
 */
#include "brivellutils/Frames.h"

namespace brivell {

TBitmap32Frame& TBitmap32Frames::Add(std::unique_ptr<TBitmap32Frame> Frame) {
  FItems.push_back(std::move(Frame));
  return *FItems.back();
}

TBitmap32Frame& TBitmap32Frames::Add() {
  return Add(std::make_unique<TBitmap32Frame>());
}

void TBitmap32Frames::Rotate90() {
  for (auto& f : FItems) brivell::Rotate90(*f);
}
void TBitmap32Frames::Rotate180() {
  for (auto& f : FItems) brivell::Rotate180(*f);
}
void TBitmap32Frames::Rotate270() {
  for (auto& f : FItems) brivell::Rotate270(*f);
}

}  // namespace brivell
