// Timings of the pointer on the reader window (offscreen Qt, real engine), at a 1920 x 1080
// view over a page larger than the view:
// - a drag step: from the mouse-move event to the view repainted at the new position;
// - the magnifier at its largest size (1024 x 1024): one update, and a pointer move with the
//   lens following it, repainted.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QMouseEvent>
#include <filesystem>
#include <memory>
#include <random>

#include "BenchWindow.h"
#include "brivellutils/ImageDecode.h"
#include "config/Config.h"
#include "main/ImageViewer.h"
#include "main/MainForm.h"
#include "main/Navigator.h"
#include "main/Pointer.h"
#include "main/ReaderEngine.h"

namespace {

using namespace brivell;
namespace fs = std::filesystem;

// A folder with one 3000 x 5000 PNG page of gradients and bars.
fs::path PageFolder() {
  return bench::PatternPageFolder("pointer", 3000, 5000);
}

struct TPointerWindow {
  std::unique_ptr<TConfig> Config;
  std::unique_ptr<TMainForm> Form;

  TPointerWindow() {
    Config = bench::MakeBenchConfig(PageFolder());
    Config->setOption(opt::smoothscrolling, false);
    Config->setOption(opt::magnifierwidth, int32_t(1024));
    Config->setOption(opt::magnifierheight, int32_t(1024));
    TReaderCore core;
    core.Engine = std::make_unique<TReaderEngine>(*Config);
    core.Config = Config.get();
    Form = std::make_unique<TMainForm>(std::move(core));
    Form->SetCommandLine({(PageFolder() / "book" / "page.png").string()});
    Form->resize(1920, 1080 + Form->menuWidget()->height());
    Form->show();
    QApplication::processEvents();
    const QSize v = Form->View().viewport()->size();
    Form->resize(Form->width() + 1920 - v.width(), Form->height() + 1080 - v.height());
    Settle();
    // At full size the page is larger than the view whatever the fit rule.
    Form->Navigator().ZoomTo(1.0 / Form->Book().BitmapScale(TBitmap32(3000, 5000), 1920, 1080));
    Settle();
  }
  void Settle() {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      Form->Navigator().FinishAnimations();
    }
  }
  void Mouse(QEvent::Type Type, QPoint P, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    QWidget* vp = Form->View().viewport();
    QMouseEvent e(Type, QPointF(P), QPointF(P), QPointF(vp->mapToGlobal(P)), Button, Buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  }
};

void BM_DragStep1920x1080(benchmark::State& State) {
  TPointerWindow w;
  if (w.Form->Navigator().PageFitsView()) {
    State.SkipWithError("the page fits the view");
    return;
  }
  QWidget* vp = w.Form->View().viewport();
  w.Form->View().ScrollPos(500, 500);
  QPoint p(960, 540);
  w.Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
  int dir = 1;
  for (auto _ : State) {
    p += QPoint(7 * dir, 11 * dir);
    dir = -dir;
    w.Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    vp->repaint();
  }
  w.Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}
BENCHMARK(BM_DragStep1920x1080)->Unit(benchmark::kMillisecond);

void BM_MagnifierUpdate1024x1024(benchmark::State& State) {
  TPointerWindow w;
  w.Mouse(QEvent::MouseMove, QPoint(900, 500), Qt::NoButton, Qt::NoButton);
  w.Form->Command(TCommandId::acMagnifier).Execute();
  for (auto _ : State) w.Form->Pointer().UpdateMagnifier();
  w.Form->Command(TCommandId::acMagnifier).Execute();
}
BENCHMARK(BM_MagnifierUpdate1024x1024)->Unit(benchmark::kMillisecond);

void BM_MagnifierMoveRepainted1024x1024(benchmark::State& State) {
  TPointerWindow w;
  QWidget* vp = w.Form->View().viewport();
  w.Form->Command(TCommandId::acMagnifier).Execute();
  QPoint p(900, 500);
  int dir = 1;
  for (auto _ : State) {
    p += QPoint(5 * dir, 3 * dir);
    dir = -dir;
    w.Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    vp->repaint();
  }
  w.Form->Command(TCommandId::acMagnifier).Execute();
}
BENCHMARK(BM_MagnifierMoveRepainted1024x1024)->Unit(benchmark::kMillisecond);

}  // namespace
