/*
 * Maps the sixteen filter indices to a resampler class and, for the kernel resampler, a kernel
 * class, and maps a choice back to its index. SetRessampler and RessamplerIndex read the same
 * sixteen-row table, so an index and its choice stay in step. ResamplerMatches and its kernel
 * helper test an existing object's dynamic type against a choice. ApplyResampler uses that test to
 * leave a bitmap's resampler alone when it already fits, and to replace it otherwise.
 */
#include "reader/ResamplerChoice.h"

#include <memory>

#include "base/Errors.h"
#include "brivellutils/Resample.h"

namespace brivell {

namespace {

// One row of the index table: the resampler class, and the kernel it is built with, which is
// kcNone for rows that use no kernel.
struct TIndexEntry {
  TResamplerClass Resampler;
  TKernelClass Kernel;
};

// Index 1 and 9 are libswscale's bilinear and Lanczos; 4 is the kernel resampler with a tent.
constexpr TIndexEntry kIndexTable[16] = {
    {TResamplerClass::rcNearest, TKernelClass::kcNone},
    {TResamplerClass::rcFFLinear, TKernelClass::kcNone},
    {TResamplerClass::rcDraft, TKernelClass::kcNone},
    {TResamplerClass::rcKernel, TKernelClass::kcBox},
    {TResamplerClass::rcKernel, TKernelClass::kcLinear},
    {TResamplerClass::rcKernel, TKernelClass::kcCosine},
    {TResamplerClass::rcKernel, TKernelClass::kcSpline},
    {TResamplerClass::rcKernel, TKernelClass::kcCubic},
    {TResamplerClass::rcKernel, TKernelClass::kcMitchell},
    {TResamplerClass::rcFFLanczos, TKernelClass::kcNone},
    {TResamplerClass::rcKernel, TKernelClass::kcGaussian},
    {TResamplerClass::rcKernel, TKernelClass::kcBlackman},
    {TResamplerClass::rcKernel, TKernelClass::kcHann},
    {TResamplerClass::rcKernel, TKernelClass::kcHamming},
    {TResamplerClass::rcKernel, TKernelClass::kcSinsh},
    {TResamplerClass::rcKernel, TKernelClass::kcHermite},
};

// Builds a fresh kernel object for a kernel class. kcNone, and any value outside the listed cases,
// fall back to a box kernel, so a kernel resampler is always given a kernel.
std::shared_ptr<const TCustomKernel> MakeKernel(TKernelClass k) {
  switch (k) {
    case TKernelClass::kcNone:
    case TKernelClass::kcBox:
      return std::make_shared<TBoxKernel>();
    case TKernelClass::kcLinear:
      return std::make_shared<TLinearKernel>();
    case TKernelClass::kcCosine:
      return std::make_shared<TCosineKernel>();
    case TKernelClass::kcSpline:
      return std::make_shared<TSplineKernel>();
    case TKernelClass::kcCubic:
      return std::make_shared<TCubicKernel>();
    case TKernelClass::kcMitchell:
      return std::make_shared<TMitchellKernel>();
    case TKernelClass::kcLanczos:
      return std::make_shared<TLanczosKernel>();
    case TKernelClass::kcGaussian:
      return std::make_shared<TGaussianKernel>();
    case TKernelClass::kcBlackman:
      return std::make_shared<TBlackmanKernel>();
    case TKernelClass::kcHann:
      return std::make_shared<THannKernel>();
    case TKernelClass::kcHamming:
      return std::make_shared<THammingKernel>();
    case TKernelClass::kcSinsh:
      return std::make_shared<TSinshKernel>();
    case TKernelClass::kcHermite:
      return std::make_shared<THermiteKernel>();
  }
  return std::make_shared<TBoxKernel>();
}

// Tests a kernel's dynamic type against a class. kcNone accepts any kernel, even null, because the
// pointer is never inspected for it. For every other class a null pointer fails the cast and
// yields false.
bool KernelMatches(const TCustomKernel* k, TKernelClass c) {
  switch (c) {
    case TKernelClass::kcNone:
      return true;
    case TKernelClass::kcBox:
      return dynamic_cast<const TBoxKernel*>(k) != nullptr;
    case TKernelClass::kcLinear:
      return dynamic_cast<const TLinearKernel*>(k) != nullptr;
    case TKernelClass::kcCosine:
      return dynamic_cast<const TCosineKernel*>(k) != nullptr;
    case TKernelClass::kcSpline:
      return dynamic_cast<const TSplineKernel*>(k) != nullptr;
    case TKernelClass::kcCubic:
      return dynamic_cast<const TCubicKernel*>(k) != nullptr;
    case TKernelClass::kcMitchell:
      return dynamic_cast<const TMitchellKernel*>(k) != nullptr;
    case TKernelClass::kcLanczos:
      return dynamic_cast<const TLanczosKernel*>(k) != nullptr;
    case TKernelClass::kcGaussian:
      return dynamic_cast<const TGaussianKernel*>(k) != nullptr;
    case TKernelClass::kcBlackman:
      return dynamic_cast<const TBlackmanKernel*>(k) != nullptr;
    case TKernelClass::kcHann:
      return dynamic_cast<const THannKernel*>(k) != nullptr;
    case TKernelClass::kcHamming:
      return dynamic_cast<const THammingKernel*>(k) != nullptr;
    case TKernelClass::kcSinsh:
      return dynamic_cast<const TSinshKernel*>(k) != nullptr;
    case TKernelClass::kcHermite:
      return dynamic_cast<const THermiteKernel*>(k) != nullptr;
  }
  return false;
}

}  // namespace

TResamplerChoice SetRessampler(int32_t Index) {
  // Only rows 0 to 15 exist; an index of 16 or -1 raises before the table is read.
  if (Index < 0 || Index >= 16) throw EBrivellError("unknow ressampler.");
  return {kIndexTable[Index].Resampler, kIndexTable[Index].Kernel};
}

int32_t RessamplerIndex(const TResamplerChoice& Choice) {
  // Scans in table order and returns the first row whose resampler matches. The kernel is compared
  // only for rcKernel, so {rcDraft, kcCubic} still gives 2, while {rcKernel, kcLanczos}, which no
  // row holds, gives -1.
  for (int32_t i = 0; i < 16; ++i)
    if (kIndexTable[i].Resampler == Choice.FResampler &&
        (Choice.FResampler != TResamplerClass::rcKernel || kIndexTable[i].Kernel == Choice.FKernel))
      return i;
  return -1;
}

bool ResamplerMatches(const IResampler* r, const TResamplerChoice& Choice) {
  // A null resampler never matches, so a bitmap without one is always given the choice.
  if (!r) return false;
  switch (Choice.FResampler) {
    case TResamplerClass::rcNearest:
      return dynamic_cast<const TNearestResampler*>(r) != nullptr;
    case TResamplerClass::rcDraft:
      return dynamic_cast<const TDraftResampler*>(r) != nullptr;
    case TResamplerClass::rcFFLinear:
      return dynamic_cast<const TFFLinearResampler*>(r) != nullptr;
    case TResamplerClass::rcFFLanczos:
      return dynamic_cast<const TFFLanczosResampler*>(r) != nullptr;
    case TResamplerClass::rcKernel: {
      // Any other resampler class fails this cast and yields false; a kernel resampler matches
      // only when its kernel is of the chosen class as well.
      const auto* k = dynamic_cast<const TKernelResampler*>(r);
      return k && KernelMatches(k->Kernel().get(), Choice.FKernel);
    }
  }
  return false;
}

bool ApplyResampler(TBitmap32& Bitmap, const TResamplerChoice& Choice, bool Dragging) {
  // While the page is dragged, the current resampler is kept whatever it is, and the bitmap is not
  // marked changed.
  if (Dragging) return false;
  // When the resampler already matches, no new object is made and Changed is not called, so
  // applying the same choice again leaves the bitmap untouched.
  if (ResamplerMatches(Bitmap.Resampler.get(), Choice)) return false;
  switch (Choice.FResampler) {
    case TResamplerClass::rcNearest:
      Bitmap.Resampler = std::make_shared<TNearestResampler>();
      break;
    case TResamplerClass::rcDraft:
      Bitmap.Resampler = std::make_shared<TDraftResampler>();
      break;
    case TResamplerClass::rcFFLinear:
      Bitmap.Resampler = std::make_shared<TFFLinearResampler>();
      break;
    case TResamplerClass::rcFFLanczos:
      Bitmap.Resampler = std::make_shared<TFFLanczosResampler>();
      break;
    case TResamplerClass::rcKernel:
      Bitmap.Resampler = std::make_shared<TKernelResampler>(MakeKernel(Choice.FKernel));
      break;
  }
  // Reached only after a new resampler was set; the true result tells the caller that the bitmap
  // changed.
  Bitmap.Changed();
  return true;
}

}  // namespace brivell
