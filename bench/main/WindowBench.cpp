// Timings of the reader window on Qt's offscreen platform, with the real engine:
// - a warm page turn at a 1920 x 1080 view (the spread's display-size frame is ready), from
//   the key event to the view's bitmap replaced;
// - a cold page turn on a 2000 x 3000 JPEG page never prepared, beside the bare decode of
//   the same page;
// - start-up to the first page of a book on screen;
// - peak memory while reading a 300-page book, beside its compressed size;
// - rebuilding the recent-book and bookmark submenus (and the context menu after each) from a
//   store of 10,000 history rows and 1,000 bookmarks, as start-up and each replacing load do.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "BenchWindow.h"
#include "brivellutils/ImageDecode.h"
#include "config/Config.h"
#include "config/SQLiteDatabase.h"
#include "main/HistoryMenus.h"
#include "main/ImageViewer.h"
#include "main/MainForm.h"
#include "main/Navigator.h"
#include "main/ReaderEngine.h"

namespace {

using namespace brivell;
namespace fs = std::filesystem;

fs::path WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("brivell-bench-main-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::vector<uint8_t> JpegPage(int W, int H, int Seed) {
  return bench::BarsPage(W, H, Seed, TImageType::itJpeg);
}

// A .cbz of Count JPEG pages, each its own; returns its size in bytes.
size_t WriteBook(const fs::path& Path, int Count, int W, int H) {
  return bench::WriteStoredBook(Path, Count, "jpg", [W, H](int I) { return JpegPage(W, H, I); });
}

// Peak resident memory since the last reset (VmHWM), in KiB.
void ResetPeakRss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// The reader window with a fresh store, its view sized to W x H.
struct TReader {
  std::unique_ptr<TConfig> Config;
  std::unique_ptr<TMainForm> Form;
  TReaderEngine* Engine = nullptr;

  TReader(const std::vector<std::string>& Paths, int W, int H, int CacheSize,
          bool FitToScreen = false) {
    Config = bench::MakeBenchConfig(WorkDir());
    Config->setOption(opt::cachesize, int32_t(CacheSize));
    Config->setOption(opt::fitall, FitToScreen);
    Config->setOption(opt::smoothscrolling, false);
    TReaderCore core;
    auto engine = std::make_unique<TReaderEngine>(*Config);
    Engine = engine.get();
    core.Engine = std::move(engine);
    core.Config = Config.get();
    Form = std::make_unique<TMainForm>(std::move(core));
    Form->SetCommandLine(Paths);
    Form->resize(W, H + Form->menuWidget()->height());
    Form->show();
    QApplication::processEvents();
    const QSize v = Form->View().viewport()->size();
    Form->resize(Form->width() + W - v.width(), Form->height() + H - v.height());
    Settle();
  }
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      Form->Navigator().FinishAnimations();
    }
  }
  void Key(Qt::Key K) {
    QKeyEvent press(QEvent::KeyPress, K, Qt::NoModifier);
    QApplication::sendEvent(Form->View().viewport(), &press);
  }
  // Waits until the spread next to the current one (Step +1 or -1) has its display frames.
  void WaitNeighbourReady(int Step) {
    const int next = Form->Navigator().CurrentSpread() + Step;
    if (next < 0 || next >= Engine->SpreadCount()) return;
    for (int i = 0; i < 2000; ++i) {
      Settle();
      {
        std::lock_guard lock(Engine->SpreadLock(next));
        if (Engine->CurrentResized(next) ||
            (Engine->FrameCount(next) > 0 &&
             Engine->BitmapScale(*Engine->CurrentProcessed(next), 1920, 1080) == 1))
          return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

void BM_WarmPageTurn1920x1080(benchmark::State& State) {
  const fs::path book = WorkDir() / "warm.cbz";
  WriteBook(book, 6, 2000, 3000);
  TReader r({book.string()}, 1920, 1080, 1);
  int step = 1;
  for (auto _ : State) {
    State.PauseTiming();
    // Both neighbours ready: no background preparation competes with the timed turn.
    r.WaitNeighbourReady(+1);
    r.WaitNeighbourReady(-1);
    State.ResumeTiming();
    r.Key(step > 0 ? Qt::Key_PageDown : Qt::Key_PageUp);  // returns once the bitmap is replaced
    State.PauseTiming();
    step = -step;
    State.ResumeTiming();
  }
}
BENCHMARK(BM_WarmPageTurn1920x1080)->Unit(benchmark::kMillisecond)->Iterations(40);

// Turns to a page nothing prepared before (no neighbours are kept), fitted to the width of a
// 1920 x 1080 view (0.96) or, with Arg 1, fitted to the screen (0.36, where the page decodes
// at half its size).
void BM_ColdPageTurn2000x3000Jpeg(benchmark::State& State) {
  const fs::path book = WorkDir() / "cold.cbz";
  WriteBook(book, 60, 2000, 3000);
  TReader r({book.string()}, 1920, 1080, 0, State.range(0) != 0);
  for (auto _ : State) {
    if (r.Form->Book().CurrentImage() >= 59) {
      State.PauseTiming();
      r.Form->Navigator().DisplayPage(0, true);
      r.Settle();
      State.ResumeTiming();
    }
    r.Key(Qt::Key_PageDown);
    // What the event loop does between two key presses, outside the turn: the posted cache
    // refresh frees the spread left behind.
    State.PauseTiming();
    QApplication::processEvents();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_ColdPageTurn2000x3000Jpeg)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

void BM_DecodeOnly2000x3000Jpeg(benchmark::State& State) {
  const std::vector<uint8_t> jpeg = JpegPage(2000, 3000, 1);
  TBitmap32 b;
  for (auto _ : State) {
    DecodeImage(b, TByteSpan(jpeg.data(), jpeg.size()));
    benchmark::DoNotOptimize(b.Bits());
  }
}
BENCHMARK(BM_DecodeOnly2000x3000Jpeg)->Unit(benchmark::kMillisecond);

void BM_StartUpToFirstPage(benchmark::State& State) {
  const fs::path book = WorkDir() / "startup.cbz";
  WriteBook(book, 12, 1200, 1800);
  for (auto _ : State) {
    TReader r({book.string()}, 1280, 800, 1);
    if (r.Form->View().Bitmap().Empty()) State.SkipWithError("no page shown");
    State.PauseTiming();
    r.Form.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Read300PagesPeakMemory(benchmark::State& State) {
  const fs::path book = WorkDir() / "300.cbz";
  const size_t bytes = WriteBook(book, 300, 1000, 1500);
  ResetPeakRss();  // the book's generation above does not count
  for (auto _ : State) {
    TReader r({book.string()}, 1280, 800, 1);
    for (int i = 0; i < 299; ++i) {
      r.Key(Qt::Key_PageDown);
      r.Settle();
    }
    if (r.Form->Book().CurrentImage() != 299) State.SkipWithError("did not reach the last page");
    int prepared = 0;
    for (int i = 0; i < r.Engine->SpreadCount(); ++i) {
      std::lock_guard lock(r.Engine->SpreadLock(i));
      prepared += r.Engine->FrameCount(i) > 0 || r.Engine->CurrentResized(i) != nullptr;
    }
    State.counters["prepared_spreads_at_end"] = prepared;
  }
  State.counters["book_MiB"] = double(bytes) / (1 << 20);
  State.counters["peak_rss_MiB"] = double(PeakRssKiB()) / 1024;
}
BENCHMARK(BM_Read300PagesPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Fills the store behind the window with Books history rows and Marks bookmarks.
void FillHistory(TConfig& Config, int Books, int Marks) {
  const IDBConnection db =
      TDBSQLiteConnection::Create(JsonObjectOf({"databasename", Config.DatabasePath()}));
  std::string sql = "BEGIN;";
  for (int i = 0; i < Books; ++i)
    sql += "INSERT INTO comics (path, lastpage, lastdate) VALUES ('/books/series " +
           std::to_string(i % 97) + "/volume " + std::to_string(i) + ".cbz', " +
           std::to_string(i % 50) + ", " + std::to_string(1000000 + i) + ");";
  for (int i = 0; i < Marks; ++i)
    sql += "INSERT INTO bookmarks (comic, page, label) VALUES (" + std::to_string(1 + i % Books) +
           ", " + std::to_string(i) + ", 'volume " + std::to_string(i) + ".cbz/page" +
           std::to_string(i) + ".jpg');";
  sql += "COMMIT;";
  db->RunScript(sql);
  db->Close();
}

void BM_RebuildHistoryMenus10000Rows1000Bookmarks(benchmark::State& State) {
  TReader r({}, 800, 600, 1);
  FillHistory(*r.Config, 10000, 1000);
  THistoryMenus& menus = r.Form->HistoryMenus();
  for (auto _ : State) {
    menus.BuildRecentMenus();
    menus.BuildBookmarkMenus();
    QApplication::processEvents();  // the entries of the previous build are freed here
  }
  State.counters["recent"] = double(menus.Menus().OpenRecent->actions().size());
  State.counters["bookmarks"] = double(menus.Menus().Goto->actions().size());
}
BENCHMARK(BM_RebuildHistoryMenus10000Rows1000Bookmarks)->Unit(benchmark::kMillisecond);

void BM_RebuildBookmarkMenus1000Bookmarks(benchmark::State& State) {
  TReader r({}, 800, 600, 1);
  FillHistory(*r.Config, 10000, 1000);
  THistoryMenus& menus = r.Form->HistoryMenus();
  for (auto _ : State) {
    menus.BuildBookmarkMenus();  // what adding or deleting a bookmark adds
    QApplication::processEvents();
  }
}
BENCHMARK(BM_RebuildBookmarkMenus1000Bookmarks)->Unit(benchmark::kMillisecond);

void BM_ReadBookmarks1000(benchmark::State& State) {
  TReader r({}, 800, 600, 1);
  FillHistory(*r.Config, 10000, 1000);
  for (auto _ : State) benchmark::DoNotOptimize(r.Engine->Reader().History().ReloadBookmarks());
}
BENCHMARK(BM_ReadBookmarks1000)->Unit(benchmark::kMillisecond);

void BM_RebuildRecentMenus10000Rows(benchmark::State& State) {
  TReader r({}, 800, 600, 1);
  FillHistory(*r.Config, 10000, 1000);
  THistoryMenus& menus = r.Form->HistoryMenus();
  for (auto _ : State) {
    menus.BuildRecentMenus();  // what a load that replaced a displayed book adds
    QApplication::processEvents();
  }
}
BENCHMARK(BM_RebuildRecentMenus10000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // One 1920 x 1080 screen, so full screen has the size the timings name.
  const fs::path screens = WorkDir() / "screens.json";
  std::ofstream(screens) << R"({"screens": [{"name": "main", "x": 0, "y": 0, "width": 1920,
                                             "height": 1080, "logicalDpi": 96, "dpr": 1}]})";
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 0);
  const fs::path home = WorkDir() / "home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
  return 0;
}
