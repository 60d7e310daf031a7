// Timings of the window modes on the reader window (offscreen Qt on a 1920 x 1080 screen, real
// engine, one 2000 x 3000 page):
// - entering or leaving full screen, from the F11 key to the page drawn at the new size;
// - one step of a border drag: from the window's resize to the view repainted with the
//   nearest-neighbour preview (no rescale of the spread).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <cstdlib>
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
#include "main/WindowModes.h"

namespace {

using namespace brivell;
namespace fs = std::filesystem;

fs::path ModesDir() {
  return bench::PatternPageFolder("modes", 2000, 3000);
}

// The window at 1280 x 720 on the page, drawn and settled.
struct TModesWindow {
  std::unique_ptr<TConfig> Config;
  std::unique_ptr<TMainForm> Form;

  TModesWindow() {
    Config = bench::MakeBenchConfig(ModesDir());
    Config->setOption(opt::posx, int32_t{100});
    Config->setOption(opt::posy, int32_t{100});
    Config->setOption(opt::width, int32_t{1280});
    Config->setOption(opt::height, int32_t{720});
    TReaderCore core;
    core.Engine = std::make_unique<TReaderEngine>(*Config);
    core.Config = Config.get();
    Form = std::make_unique<TMainForm>(std::move(core));
    Form->SetCommandLine({(ModesDir() / "book").string()});
    Form->show();
    WaitDrawn();
    // Past the window manager's answer to the start-up placement.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 600) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Until the page is drawn for the view's present size.
  void WaitDrawn() {
    for (int i = 0; i < 100000; ++i) {
      QApplication::processEvents();
      Form->Navigator().FinishAnimations();
      const TImageViewer& v = Form->View();
      // The fitted width may round one pixel down.
      if (!Form->ResizeRedisplayTimer().isActive() && !v.Bitmap().Empty() && v.Scale() == 1 &&
          std::abs(v.Bitmap().Width() - std::min(2000, v.PixelWidth())) <= 1)
        return;
    }
  }
};

void BM_FullScreenSwitch(benchmark::State& State) {
  TModesWindow w;
  for (auto _ : State) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QApplication::sendEvent(w.Form->View().viewport(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F11, Qt::NoModifier);
    QApplication::sendEvent(w.Form->View().viewport(), &release);
    w.WaitDrawn();
  }
  State.counters["fullscreen_w"] = w.Form->width();
}
BENCHMARK(BM_FullScreenSwitch)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BorderDragStep(benchmark::State& State) {
  TModesWindow w;
  TMainForm& f = *w.Form;
  f.resize(f.width() - 4, f.height());  // the drag starts: the preview takes the spread
  QApplication::processEvents();
  int step = -8;
  bool sizing = true;
  for (auto _ : State) {
    f.resize(f.width() + step, f.height() + step / 2);
    QApplication::processEvents();  // the resize events
    f.View().viewport()->repaint();
    step = -step;
    sizing = sizing && f.Modes().LiveSizing();
  }
  State.counters["preview_kept"] = sizing ? 1 : 0;
}
BENCHMARK(BM_BorderDragStep)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
