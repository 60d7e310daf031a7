// The PDF source against the real renderer and against a stand-in that stalls, dies or
// answers garbage.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "PdfFixtures.h"
#include "TestSupport.h"
#include "sources/PdfArchive.h"

namespace brivell {
namespace {

using testing::TFakeContext;
using testing::TTempDir;

// Options for the program named by BRIVELL_TAVRIN, with the 30000 ms timeout every ordinary
// exchange uses.
TPdfRendererOptions Tavrin() {
  return {BRIVELL_TAVRIN, 30000};
}
// Tests of a silent renderer wait this long; every other exchange gets the usual timeout.
constexpr int kShortTimeoutMs = 1000;
// The fake reads its script from the opened file itself, so each test sets the page sizes and
// per-page behaviour in the file that Script writes.
TPdfRendererOptions Fake(int TimeoutMs = 30000) {
  return {BRIVELL_FAKE_RENDERER, TimeoutMs};
}

// Processes whose parent is this one, zombies included.
int CountChildren() {
  int count = 0;
  DIR* d = opendir("/proc");
  // -1 can never equal the child counts the tests expect, so an unreadable /proc fails them
  // instead of passing.
  if (!d) return -1;
  const pid_t self = getpid();
  while (dirent* e = readdir(d)) {
    // Only directories with numeric names are processes; entries such as "self" are skipped.
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), {});
    // The stat line reads "pid (comm) state ppid …", and comm may itself hold spaces or ')', so
    // parsing starts after the last ')'. A process that vanished reads as empty and is skipped.
    const size_t close = all.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    // A zombie keeps its stat file until it is reaped, so it is counted. This catches a renderer
    // that exited but was never waited for.
    if (std::sscanf(all.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == self) ++count;
  }
  closedir(d);
  return count;
}

std::vector<std::string> ReadLines(const std::string& Path) {
  std::ifstream f(Path);
  std::vector<std::string> lines;
  // A missing file gives an empty list.
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

// Waits (bounded) until the log's last line is Line: the renderer writes it as it exits.
bool LogEndsWith(const std::string& Path, const std::string& Line) {
  // 500 polls 10 ms apart bound the wait to about five seconds. The log is reread whole each time
  // because the line may not have been written yet.
  for (int i = 0; i < 500; ++i) {
    const auto lines = ReadLines(Path);
    if (!lines.empty() && lines.back() == Line) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int Count(const std::vector<std::string>& Lines, const std::string& Line) {
  return int(std::count(Lines.begin(), Lines.end(), Line));
}

// A fake renderer script with three 600 x 800 pages, a log, and extra lines.
std::string Script(const TTempDir& Dir, const std::string& Name, const std::string& Extra) {
  const std::string path = Dir / Name;
  // The log sits next to the script with ".log" appended, and the tests read it back. Extra
  // appends per-page actions such as "page 1 die".
  testing::WriteFile(path, "sizes 600 800 600 800 600 800\nlog " + path + ".log\n" + Extra);
  return path;
}

bool IsReaped(pid_t Pid) {
  // WNOHANG fails with ECHILD only when Pid is no longer our child, that is, already reaped. A
  // live child gives 0, and a zombie would be reaped here and give its pid; both count as not
  // reaped.
  return waitpid(Pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST(PdfArchiveTest, EntriesInPageOrderWithTheFirstPageShownEarly) {
  TTempDir dir;
  tools::TPdfWriter w = testing::PlainPages(12);
  ASSERT_TRUE(w.WriteFile(dir / "book.pdf"));
  TFakeContext context;
  {
    // The source lives only in this block. After it, only the entries that LoadPicturesStream put
    // in context.Book hold it.
    auto source = std::make_shared<TPDFArchive>(context, dir / "book.pdf", Tavrin());
    EXPECT_EQ(source->PageCount(), 12);
    source->LoadPicturesStream(1, {});
  }
  ASSERT_EQ(context.Book.size(), 12u);
  EXPECT_EQ(context.ProgressTotal, 12);
  // 0 shows that every scope the load opened was closed again.
  EXPECT_EQ(context.ScopeDepth, 0);
  for (size_t i = 0; i < 12; ++i) {
    const auto& e = *context.Book[i];
    // Names use the 0-based page index, and FPage stays -1.
    EXPECT_EQ(e.FPath, "pdf" + std::to_string(i) + ".png");
    EXPECT_EQ(e.FIndexInArchive, int32_t(i));
    EXPECT_EQ(e.FArchiveName, dir / "book.pdf");
    EXPECT_EQ(e.FVolume, 1);
    EXPECT_EQ(e.FComicId, 1);
    EXPECT_EQ(e.FPage, -1);
  }
  // Page order, not natural order of the names: pdf2 before pdf10.
  SortBook(context.Book, false);
  EXPECT_EQ(context.Book[2]->FPath, "pdf2.png");
  EXPECT_EQ(context.Book[10]->FPath, "pdf10.png");
  // The entries keep the source, and with it the renderer, alive.
  TBitmap32 b;
  context.Book[11]->SaveToBitmap32Frame(b, TExtractMode::emThumb);
  // The thumbnail of a 600 x 800 page: 213 * 800 / 600 = 284.
  EXPECT_EQ(b.Width(), 213);
  EXPECT_EQ(b.Height(), 284);
  // Dropping the last entries drops the last reference, so the renderer must be gone and reaped.
  context.Book.clear();
  EXPECT_EQ(CountChildren(), 0);
}

// A Linux file name need not be UTF-8: the path travels as UTF-16 with the stray byte as
// U+DCE9 and the renderer opens the same bytes.
TEST(PdfArchiveTest, APathThatIsNotUtf8Opens) {
  TTempDir dir;
  const std::string name = dir / "caf\xE9 \xFF.pdf";
  ASSERT_TRUE(testing::PlainPages(2).WriteFile(name));
  TFakeContext context;
  // The temporary shared_ptr ends with this statement; the entries keep the source alive.
  std::make_shared<TPDFArchive>(context, name, Tavrin())->LoadPicturesStream(1, {});
  EXPECT_EQ(context.Book.size(), 2u);
  EXPECT_TRUE(context.Errors.empty());
}

TEST(PdfArchiveTest, FirstPageIsShownEarlyOnlyForTheFirstVolume) {
  struct TEarly : TFakeContext {
    std::vector<size_t> ShownAt;
    // Records the book size at each call, so {1} means exactly one call, made when the first entry
    // was in, and none during volume 2.
    void ShowFirstPageEarly() override { ShownAt.push_back(Book.size()); }
  };
  TTempDir dir;
  ASSERT_TRUE(testing::PlainPages(3).WriteFile(dir / "a.pdf"));
  TEarly context;
  std::make_shared<TPDFArchive>(context, dir / "a.pdf", Tavrin())->LoadPicturesStream(1, {});
  std::make_shared<TPDFArchive>(context, dir / "a.pdf", Tavrin())->LoadPicturesStream(2, {});
  EXPECT_EQ(context.ShownAt, std::vector<size_t>{1});
  // Drops the entries, and with them the sources and their renderers, while the test still runs.
  context.Book.clear();
}

TEST(PdfArchiveTest, RequestSizesByModeAndRotation) {
  struct TCase {
    const char* Name;
    TExtractMode Mode;
    TRotateOption Rotate;
    double FitScale;
    TImageSize Want;
  };
  const TCase cases[] = {
      {"thumbnail fits by width", TExtractMode::emThumb, TRotateOption::roNormal, 1, {213, 284}},
      {"thumbnail of a turned page", TExtractMode::emThumb, TRotateOption::roLeft, 1, {160, 213}},
      {"ideal is natural", TExtractMode::emIdeal, TRotateOption::roNormal, 3, {600, 800}},
      {"print is natural", TExtractMode::emPrint, TRotateOption::roRight, 3, {600, 800}},
      {"scale enlarges", TExtractMode::emScale, TRotateOption::roNormal, 1.5, {900, 1200}},
      {"scale never reduces", TExtractMode::emScale, TRotateOption::roNormal, 0.5, {600, 800}},
      {"scale of exactly 1", TExtractMode::emScale, TRotateOption::roInvert, 1, {600, 800}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // While the scope lives, the fit scale comes from this function, which ignores the page size
    // and returns the case's scale.
    TFitScaleScope scope([&](int32_t, int32_t) { return c.FitScale; });
    // Results are in the page's own orientation. A scale of 1.5 gives 900 x 1200, and 0.5 is
    // treated as 1.
    EXPECT_EQ(TPDFArchive::RequestSize({600, 800}, c.Mode, c.Rotate), c.Want);
  }
  // The scale is asked for the page as it is shown.
  int32_t askedW = 0, askedH = 0;
  TFitScaleScope scope([&](int32_t W, int32_t H) {
    askedW = W, askedH = H;
    return 2.0;
  });
  // The turned page is shown as 800 x 600, and that is what the function receives. The answer
  // stays unturned: 600 * 2 by 800 * 2.
  EXPECT_EQ(TPDFArchive::RequestSize({600, 800}, TExtractMode::emScale, TRotateOption::roLeft),
            (TImageSize{1200, 1600}));
  EXPECT_EQ(askedW, 800);
  EXPECT_EQ(askedH, 600);
  // Outside a preparation nothing enlarges.
  TFitScaleScope none(nullptr);
  // With no function installed, emScale falls back to the natural size.
  EXPECT_EQ(TPDFArchive::RequestSize({600, 800}, TExtractMode::emScale, TRotateOption::roNormal),
            (TImageSize{600, 800}));
}

TEST(PdfArchiveTest, RendersTheRequestedSizeAndTurnsByThePageRotation) {
  TTempDir dir;
  // Page 2 answers with a 24-bit BMP instead of the renderer's usual form.
  const std::string script = Script(dir, "s.pdf", "page 2 bmp24\n");
  TFakeContext context;
  auto source = std::make_shared<TPDFArchive>(context, script, Fake());
  TBitmap32 b;
  source->GetBitmap32(0, b, TExtractMode::emThumb, TRotateOption::roNormal);
  EXPECT_EQ(b.Width(), 213);
  EXPECT_EQ(b.Height(), 284);
  // Each page of the fake gives its own colour, so this pixel shows page 0 came back at the full
  // 213 x 284.
  EXPECT_EQ(b.Pixel(212, 283), 0xFF102030u);
  // Any BMP form is taken, not only the renderer's own.
  source->GetBitmap32(2, b, TExtractMode::emIdeal, TRotateOption::roLeft);
  // The renderer was asked for 600 x 800, as the log's third line shows; the source turned the
  // result to 800 x 600.
  EXPECT_EQ(b.Width(), 800);
  EXPECT_EQ(b.Height(), 600);
  EXPECT_EQ(b.Pixel(799, 0), 0xFF102050u);
  // With no mode, the page renders at its natural size, as the last log line shows.
  source->GetBitmap(1, b);
  EXPECT_EQ(b.Width(), 600);
  EXPECT_EQ(b.Pixel(0, 0), 0xFF102040u);
  const auto log = ReadLines(script + ".log");
  // A single "open" shows all three renders shared one renderer process.
  EXPECT_EQ(log, (std::vector<std::string>{"open", "render 0 213 284", "render 2 600 800",
                                           "render 1 600 800"}));
}

TEST(PdfArchiveTest, AReplyThatIsNoImageFailsOnlyThatPage) {
  for (const char* action : {"zero", "tiny"}) {
    SCOPED_TRACE(action);
    TTempDir dir;
    const std::string script = Script(dir, "z.pdf", std::string("page 1 ") + action + "\n");
    TFakeContext context;
    auto source = std::make_shared<TPDFArchive>(context, script, Fake());
    const int32_t pid = source->RendererPid();
    TBitmap32 b;
    // EInvalidGraphic rather than EPdfRenderer: the reply's framing was intact, so the renderer is
    // kept.
    EXPECT_THROW(source->GetBitmap32(1, b, TExtractMode::emIdeal, TRotateOption::roNormal),
                 EInvalidGraphic);
    source->GetBitmap32(0, b, TExtractMode::emIdeal, TRotateOption::roNormal);
    // Page 2 decoding at full width shows the stream is still in step after the bad reply.
    source->GetBitmap32(2, b, TExtractMode::emIdeal, TRotateOption::roNormal);
    EXPECT_EQ(b.Width(), 600);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF102050u);
    EXPECT_EQ(source->RendererPid(), pid) << "the renderer was not replaced";
  }
}

TEST(PdfArchiveTest, HostileRendererFailsThePageAndIsReplaced) {
  struct TCase {
    const char* Name;
    const char* Action;
  };
  const TCase cases[] = {
      {"stalls", "stall"},
      {"dies mid-reply", "die"},
      {"announces a huge reply", "garbage"},
      {"announces a negative length", "negative"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string script = Script(dir, "h.pdf", std::string("page 1 ") + c.Action + "\n");
    TFakeContext context;
    const bool stalls = std::string(c.Action) == "stall";
    auto source =
        std::make_shared<TPDFArchive>(context, script, Fake(stalls ? kShortTimeoutMs : 30000));
    const pid_t first = source->RendererPid();
    TBitmap32 b;
    EXPECT_THROW(source->GetBitmap32(1, b, TExtractMode::emIdeal, TRotateOption::roNormal),
                 EPdfRenderer);
    // -1 means no renderer runs until the next request starts one.
    EXPECT_EQ(source->RendererPid(), -1);
    EXPECT_TRUE(IsReaped(first)) << "the broken renderer is reaped";
    // The book stays open: the next page starts a fresh renderer.
    source->GetBitmap32(2, b, TExtractMode::emIdeal, TRotateOption::roNormal);
    EXPECT_EQ(b.Width(), 600);
    EXPECT_GT(source->RendererPid(), 0);
    EXPECT_NE(source->RendererPid(), first);
    // Dropping the source must also end the renderer started for page 2.
    source.reset();
    EXPECT_EQ(CountChildren(), 0);
  }
}

TEST(PdfArchiveTest, RestartsStopAfterRepeatedFailures) {
  TTempDir dir;
  // Every page kills the renderer.
  const std::string script = Script(dir, "r.pdf", "page 0 die\npage 1 die\npage 2 die\n");
  TFakeContext context;
  auto source = std::make_shared<TPDFArchive>(context, script, Fake());
  TBitmap32 b;
  for (int i = 0; i < 6; ++i)
    EXPECT_THROW(source->GetBitmap32(i % 3, b, TExtractMode::emIdeal, TRotateOption::roNormal),
                 EPdfRenderer);
  const auto log = ReadLines(script + ".log");
  // Each "open" is one renderer start. Six failing requests must start the first renderer and
  // kMaxRestarts more, and then no further one.
  EXPECT_EQ(Count(log, "open"), 1 + TPDFArchive::kMaxRestarts);
  EXPECT_EQ(CountChildren(), 0);
}

TEST(PdfArchiveTest, APageThatSucceedsAfterARestartResetsTheBudget) {
  TTempDir dir;
  // The fake dies only on the first request for page 1.
  const std::string script = Script(dir, "o.pdf", "page 1 die-once\n");
  TFakeContext context;
  auto source = std::make_shared<TPDFArchive>(context, script, Fake());
  TBitmap32 b;
  EXPECT_THROW(source->GetBitmap32(1, b, TExtractMode::emIdeal, TRotateOption::roNormal),
               EPdfRenderer);
  // The repeat runs on a fresh renderer and gets page 1's colour.
  source->GetBitmap32(1, b, TExtractMode::emIdeal, TRotateOption::roNormal);
  EXPECT_EQ(b.Pixel(0, 0), 0xFF102040u);
}

TEST(PdfArchiveTest, CreationFailures) {
  struct TCase {
    const char* Name;
    std::string Script;
    std::string Program;
    std::string Error;
  };
  const TCase cases[] = {
      {"renderer missing", "sizes 1 1\n", "/nonexistent/tavrin", "CreateProcess"},
      {"renderer silent", "sizes-stall\n", BRIVELL_FAKE_RENDERER, ""},
      {"negative size", "sizes-negative\n", BRIVELL_FAKE_RENDERER, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    testing::WriteFile(dir / "c.pdf", c.Script);
    TFakeContext context;
    try {
      // Built directly, not through make_shared: the constructor throws, and the renderer it
      // started must still be reaped, as checked below.
      TPDFArchive source(context, dir / "c.pdf", {c.Program, kShortTimeoutMs});
      ADD_FAILURE() << "created";
    } catch (const EBrivellError& e) {
      // An empty Error accepts any message.
      if (!c.Error.empty()) {
        EXPECT_EQ(std::string(e.what()), c.Error);
      }
    }
    EXPECT_EQ(context.Comics.size(), 1u) << "the history row exists even so";
    EXPECT_EQ(CountChildren(), 0);
  }
}

TEST(PdfArchiveTest, SizeListEndsWithTheOutput) {
  TTempDir dir;
  // The fake's output ends after these pairs, with no closing (0, 0) record.
  testing::WriteFile(dir / "cut.pdf", "sizes-cut 600 800 300 400\n");
  TFakeContext context;
  auto source = std::make_shared<TPDFArchive>(context, dir / "cut.pdf", Fake());
  EXPECT_EQ(source->PageCount(), 2);
  EXPECT_EQ(source->GetSize(1), (TImageSize{300, 400}));
  // Index 2 is past the two pages and gives 0 x 0.
  EXPECT_EQ(source->GetSize(2), (TImageSize{0, 0}));
}

TEST(PdfArchiveTest, RendererWithoutPagesGivesNoEntriesAndNoMessage) {
  TTempDir dir;
  tools::TPdfWriter empty;
  ASSERT_TRUE(empty.WriteFile(dir / "empty.pdf"));
  // A file holding only a header line.
  testing::WriteFile(dir / "fake.pdf", std::string("%PDF-1.4 and nothing else"));
  for (const char* name : {"empty.pdf", "fake.pdf"}) {
    SCOPED_TRACE(name);
    TFakeContext context;
    auto source = std::make_shared<TPDFArchive>(context, dir / name, Tavrin());
    // The callback fails the test if called, so a file without pages must report nothing.
    source->LoadPicturesStream(1, [](const std::string&) { ADD_FAILURE() << "reported"; });
    TBitmap32 b;
    EXPECT_FALSE(source->GetFirstImage(b, {}));
    EXPECT_TRUE(context.Book.empty());
    EXPECT_TRUE(context.Errors.empty());
  }
}

TEST(PdfArchiveTest, AWriteToAGoneRendererRaisesNoSignal) {
  TTempDir dir;
  // The fake sends its sizes and then exits.
  const std::string script = Script(dir, "g.pdf", "exit-after-sizes\n");
  TFakeContext context;
  auto source = std::make_shared<TPDFArchive>(context, script, Fake());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it exit first
  TBitmap32 b;
  // SIGPIPE keeps its default action here: the test process would end if it were raised.
  EXPECT_THROW(source->GetBitmap32(0, b, TExtractMode::emIdeal, TRotateOption::roNormal),
               EPdfRenderer);
}

TEST(PdfArchiveTest, TwoBooksRunTwoRenderersThatEachSeeTheirOwnEndOfInput) {
  TTempDir dir;
  const std::string a = Script(dir, "a.pdf", ""), b = Script(dir, "b.pdf", "");
  TFakeContext context;
  auto first = std::make_shared<TPDFArchive>(context, a, Fake());
  auto second = std::make_shared<TPDFArchive>(context, b, Fake());
  first->LoadPicturesStream(1, {});
  second->LoadPicturesStream(2, {});
  EXPECT_NE(first->RendererPid(), second->RendererPid());
  // Each source runs its own renderer.
  EXPECT_EQ(CountChildren(), 2);
  // The second renderer holds no copy of the first one's input: closing the first source
  // alone reaches its renderer.
  first.reset();
  // Volume 1's entries hold the first source, so they must go before its renderer can see end of
  // input.
  std::erase_if(context.Book, [](const auto& e) { return e->FVolume == 1; });
  // The fake logs "eof" when its input closes.
  EXPECT_TRUE(LogEndsWith(a + ".log", "eof"));
  EXPECT_EQ(CountChildren(), 1);
  // Replacing the book frees the rest.
  second.reset();
  context.Book.clear();
  EXPECT_TRUE(LogEndsWith(b + ".log", "eof"));
  EXPECT_EQ(CountChildren(), 0);
}

TEST(PdfArchiveTest, RequestsFromSeveralThreadsNeverInterleave) {
  TTempDir dir;
  ASSERT_TRUE(testing::PlainPages(6).WriteFile(dir / "t.pdf"));
  TFakeContext context;
  auto source = std::make_shared<TPDFArchive>(context, dir / "t.pdf", Tavrin());
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  // Four threads each make 6 requests, 24 in all, starting at different pages. A reply mixed with
  // another thread's would give a wrong size and leave good short of 24.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 6; ++i) {
        TBitmap32 b;
        source->GetBitmap32((t + i) % 6, b, TExtractMode::emThumb, TRotateOption::roNormal);
        if (b.Width() == 213 && b.Height() == 284) ++good;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 24);
}

}  // namespace
}  // namespace brivell
