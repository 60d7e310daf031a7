// Timings of the thumbnail strip, side by side in one run:
// - the thumbnail of a 2000 x 3000 JPEG page: reduced decode (DCT scaling) + draft, against a
//   full decode + draft, per page on one thread;
// - every thumbnail of a 300-page book of such pages in the real window (preparation workers
//   decode, the user-interface thread places the layers), total time per book;
// - one relayout of the strip of a 1000-page book (layers moved, nothing drawn again), and
//   the repaint of the strip that follows it;
// - a page turn (PgDn) while thumbnails are being made: from the key event to the view's
//   bitmap replaced;
// - the memory the layers of 1000 thumbnails hold, against 1000 x 213 x 300 x 4 bytes.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "BenchWindow.h"
#include "brivellutils/ImageDecode.h"
#include "config/Config.h"
#include "main/ImageViewer.h"
#include "main/MainForm.h"
#include "main/Navigator.h"
#include "main/ReaderEngine.h"
#include "main/ThumbStrip.h"
#include "reader/Thumbnails.h"

namespace {

using namespace brivell;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// The books and stores of these benchmarks; removed when the program ends.
struct TWorkDir {
  fs::path Path;
  TWorkDir() {
    Path = fs::temp_directory_path() / ("brivell-bench-thumbs-" + std::to_string(getpid()));
    fs::create_directories(Path);
  }
  ~TWorkDir() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
};
const fs::path& ThumbWorkDir() {
  static const TWorkDir dir;
  return dir.Path;
}

// A stored .cbz of Count pages, cycling through Distinct different pages (decoding costs the
// same; writing the book stays quick).
void WriteBook(const fs::path& Path, int Count, int Distinct, int W, int H, TImageType Type) {
  if (fs::exists(Path)) return;
  std::vector<std::vector<uint8_t>> pages;
  for (int i = 0; i < Distinct; ++i) pages.push_back(bench::BarsPage(W, H, i, Type));
  bench::WriteStoredBook(Path, Count, Type == TImageType::itJpeg ? "jpg" : "png",
                         [&pages, Distinct](int I) { return pages[size_t(I % Distinct)]; });
}

// The real engine, with a hook on every step of the thumbnails' progress.
class THookedEngine : public TReaderEngine {
 public:
  using TReaderEngine::TReaderEngine;
  std::function<void(bool Total, int64_t Value)> OnProgress;
  void ThumbnailProgress(bool Total, int64_t Value) override {
    if (OnProgress) OnProgress(Total, Value);
    TReaderEngine::ThumbnailProgress(Total, Value);
  }
};

// The reader window with a fresh store on one book, its view sized to W x H.
struct TWindow {
  std::unique_ptr<TConfig> Config;
  std::unique_ptr<TMainForm> Form;
  THookedEngine* Engine = nullptr;

  TWindow(const fs::path& Book, int W, int H) {
    Config = bench::MakeBenchConfig(ThumbWorkDir());
    Config->setOption(opt::smoothscrolling, false);
    TReaderCore core;
    auto engine = std::make_unique<THookedEngine>(*Config);
    Engine = engine.get();
    core.Engine = std::move(engine);
    core.Config = Config.get();
    Form = std::make_unique<TMainForm>(std::move(core));
    Form->SetCommandLine({Book.string()});
    Form->resize(W, H);
    Form->show();
    Settle();
  }
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      Form->Navigator().FinishAnimations();
    }
  }
  // Shows the strip, which generates every thumbnail before it returns.
  void GenerateAll() {
    TCommand& strip = Form->Command(TCommandId::acThumbSlider);
    if (strip.Checked) {
      Form->ThumbStrip().Clear();
      Form->ThumbStrip().GenerateThumbnails();
    } else {
      strip.Execute();
    }
  }
};

const fs::path& JpegBook() {
  static const fs::path book = [] {
    const fs::path p = ThumbWorkDir() / "jpeg300.cbz";
    WriteBook(p, 300, 10, 2000, 3000, TImageType::itJpeg);
    return p;
  }();
  return book;
}

void BM_ThumbnailReducedDecode2000x3000Jpeg(benchmark::State& State) {
  const std::vector<uint8_t> jpeg = bench::BarsPage(2000, 3000, 1, TImageType::itJpeg);
  TImageStream entry("book.cbz", "p.jpg", 0, TImageType::itJpeg, 1, 0);
  entry.FStream.Write(jpeg.data(), int64_t(jpeg.size()));
  TThumbnail thumb;
  for (auto _ : State) {
    DrawThumbnail(entry, thumb);
    benchmark::DoNotOptimize(thumb.Picture.Bits());
  }
}
BENCHMARK(BM_ThumbnailReducedDecode2000x3000Jpeg)->Unit(benchmark::kMillisecond);

void BM_ThumbnailFullDecode2000x3000Jpeg(benchmark::State& State) {
  const std::vector<uint8_t> jpeg = bench::BarsPage(2000, 3000, 1, TImageType::itJpeg);
  const auto draft = std::make_shared<TDraftResampler>();
  TBitmap32 page;
  TBitmap32 picture(200, 300);
  for (auto _ : State) {
    DecodeImage(page, TByteSpan(jpeg.data(), jpeg.size()));
    page.Resampler = draft;
    page.DrawTo(picture, picture.BoundsRect());
    benchmark::DoNotOptimize(picture.Bits());
  }
}
BENCHMARK(BM_ThumbnailFullDecode2000x3000Jpeg)->Unit(benchmark::kMillisecond);

// Every thumbnail of the 300-page book in the window; the per-page time is the total / 300.
void BM_GenerateThumbnails300PagesJpeg(benchmark::State& State) {
  TWindow w(JpegBook(), 1280, 800);
  for (auto _ : State) w.GenerateAll();
  State.counters["per_page_ms"] = benchmark::Counter(
      300.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  State.counters["layers"] = double(w.Form->ThumbStrip().LayerCount());
}
BENCHMARK(BM_GenerateThumbnails300PagesJpeg)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// A page turn while thumbnails are being made. Another thread stands for the user: every
// 150 ms it posts a request to the window's thread, which sends PgDn to the page view when it
// gets to it; the time is from the post to the new page's bitmap on the view (the key's
// handling returns once it is replaced), so it counts the wait for the user-interface thread
// as well as the turn itself.
class TTurnProbe : public QObject {
 public:
  struct TRequest : QEvent {
    explicit TRequest(TClock::time_point At)
        : QEvent(QEvent::Type(QEvent::User + 71)), Posted(At) {}
    TClock::time_point Posted;
  };
  explicit TTurnProbe(TMainForm& Form) : F(Form) {}
  bool event(QEvent* Event) override {
    if (Event->type() != QEvent::User + 71) return QObject::event(Event);
    const auto posted = static_cast<TRequest*>(Event)->Posted;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(F.View().viewport(), &press);
    Latencies.push_back(std::chrono::duration<double, std::milli>(TClock::now() - posted).count());
    return true;
  }
  TMainForm& F;
  std::vector<double> Latencies;
};

void BM_PageTurnDuringGeneration(benchmark::State& State) {
  TWindow w(JpegBook(), 1280, 800);
  TTurnProbe probe(*w.Form);
  for (auto _ : State) {
    w.Form->Navigator().DisplayPage(0, true);
    w.Settle();
    std::atomic<bool> running{true};
    std::thread user([&]() {
      while (running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (running) QApplication::postEvent(&probe, new TTurnProbe::TRequest(TClock::now()));
      }
    });
    w.GenerateAll();
    running = false;
    user.join();
    w.Settle();
  }
  double worst = 0, sum = 0;
  for (double l : probe.Latencies) {
    worst = std::max(worst, l);
    sum += l;
  }
  State.counters["turns"] = double(probe.Latencies.size());
  State.counters["turn_mean_ms"] =
      probe.Latencies.empty() ? 0 : sum / double(probe.Latencies.size());
  State.counters["turn_worst_ms"] = worst;
}
BENCHMARK(BM_PageTurnDuringGeneration)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A cold page turn with no generation running, for comparison.
void BM_PageTurnIdle(benchmark::State& State) {
  TWindow w(JpegBook(), 1280, 800);
  TTurnProbe probe(*w.Form);
  for (auto _ : State) {
    if (w.Form->Book().CurrentImage() >= 290) {
      State.PauseTiming();
      w.Form->Navigator().DisplayPage(0, true);
      w.Settle();
      State.ResumeTiming();
    }
    TTurnProbe::TRequest request(TClock::now());
    probe.event(&request);
    State.PauseTiming();
    // The neighbours' background preparation finishes before the next turn.
    w.Engine->Pipeline().Drain();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_PageTurnIdle)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The strip of a 1000-page book (small PNG pages: the layers are what matters here).
struct TThousand {
  TWindow W;
  TThousand() : W(Book(), 1280, 800) { W.GenerateAll(); }
  static fs::path Book() {
    const fs::path p = ThumbWorkDir() / "png1000.cbz";
    WriteBook(p, 1000, 7, 200, 300, TImageType::itPng);
    return p;
  }
};

// LayoutThumbnails for a new scroll position: every layer moved, none drawn again.
void BM_StripRelayout1000Layers(benchmark::State& State) {
  TThousand t;
  TThumbStrip& strip = t.W.Form->ThumbStrip();
  QScrollBar& bar = strip.ScrollBar();
  int row = 0;
  for (auto _ : State) {
    row = (row + 7) % 400;
    const QSignalBlocker block(bar);  // the scroll bar's own relayout is the one timed
    bar.setValue(row * 305);
    strip.LayoutThumbnails();
  }
  State.counters["layers"] = double(strip.LayerCount());
}
BENCHMARK(BM_StripRelayout1000Layers)->Unit(benchmark::kMicrosecond);

// The repaint after a scroll: the visible layers' images copied onto the strip.
void BM_StripRepaintAfterScroll(benchmark::State& State) {
  TThousand t;
  TThumbStrip& strip = t.W.Form->ThumbStrip();
  int row = 0;
  for (auto _ : State) {
    row = (row + 7) % 400;
    strip.ScrollBar().setValue(row * 305);
    strip.Strip().repaint();
  }
}
BENCHMARK(BM_StripRepaintAfterScroll)->Unit(benchmark::kMicrosecond);

// Bytes the layers of 1000 thumbnails hold (each page 200 x 300: the common 2:3 shape).
void BM_LayerMemory1000Thumbnails(benchmark::State& State) {
  TThousand t;
  double bytes = 0;
  for (auto _ : State) {
    bytes = 0;
    for (const TThumbLayer& l : t.W.Form->ThumbStrip().Strip().Layers())
      bytes += double(l.Image.sizeInBytes());
  }
  State.counters["held_MB"] = bytes / 1e6;
  // 1000 full 213 x 300 cells of 4 bytes a pixel, for comparison.
  State.counters["full_cells_MB"] = 1000.0 * 213 * 300 * 4 / 1e6;
  State.counters["layers"] = double(t.W.Form->ThumbStrip().LayerCount());
}
BENCHMARK(BM_LayerMemory1000Thumbnails)->Iterations(1);

}  // namespace
