#include "reader/Reader.h"

#include <algorithm>

#include "brivellutils/Resample.h"
#include "reader/ResamplerChoice.h"
#include "sources/PageMemory.h"

namespace brivell {

TReader::TReader(TConfig& Config, ILoadWindow& Window, int Workers)
    : FConfig(Config),
      FLoadSettings(Config),
      FDriver(FBook, Window, FLoadSettings),
      FPipeline(FBook, Workers),
      FHistory(Config, FDriver, Window) {}

TReader::~TReader() {
  FPipeline.ReleaseBook();
}

std::vector<std::string> TReader::LoadSettings(const TWindowBounds& CurrentBounds) {
  std::vector<std::string> errors;
  ApplyOptions(ReadReaderOptions(FConfig, CurrentBounds, errors));
  return errors;
}

void TReader::ApplyOptions(const TReaderOptions& Options) {
  FOptions = Options;
  FDriver.FOptions = Options.Loading;
  // A negative budget in a damaged store means the default.
  const int32_t budget = Options.Loading.FMemoryBudget;
  SetPageMemoryBudget(budget < 0 ? -1 : int64_t(budget) << 20);
  const TPipelineOptions& p = Options.Pipeline;
  TResamplerChoice resampler = FPipeline.Settings().Process.FResampler;
  try {
    resampler = SetRessampler(p.FFilter);
  } catch (const std::exception&) {
    // A damaged store's filter outside 0..15: the scaling method chosen so far stays.
  }
  // The settings dialog offers 1 to 6 lobes; a damaged store cannot ask libswscale for more
  // or for none.
  SetLanczosQuality(double(std::clamp(p.FLanczosQuality, 1, 6)));
  FPipeline.UpdateSettings([&](TPipelineSettings& S) {
    S.Geometry.FFitOptions.Bits = p.FFit;
    S.Geometry.FFitAll = p.FFitAll;
    S.Process.FAutoColors = p.FAutoColor;
    S.Process.FShadow = p.FShadow2Pages;
    S.Process.FShadowColor = p.FShadowColor;
    S.Process.FResampler = resampler;
    S.FJapaneseMode = p.FJapaneseMode;
  });
  FPipeline.FLayout.FDoublePage = p.FDblPage;
  FPipeline.FLayout.FCover = p.FCover;
  FPipeline.FLayout.FForwardOnePage = p.FForwardOnePage;
  FPipeline.FLayout.FJapaneseMode = p.FJapaneseMode;
  FPipeline.FCacheSize = p.FCacheSize;
  FPipeline.DropPreparedBitmaps(true);
}

}  // namespace brivell
