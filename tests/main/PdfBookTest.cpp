// PDF books in the real window: pages rendered by the renderer beside the program, read in
// both orders and two at a time, and no renderer left behind when the book is replaced.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "PdfWriter.h"
#include "WindowFixture.h"
#include "main/ReaderEngine.h"
#include "sources/PdfArchive.h"
#include "sources/SourceSelection.h"

namespace brivell::test {
namespace {

using enum TCommandId;

// Page i of each test PDF is filled with kColours[i], so tests can find out which page is shown by
// reading one pixel of the view; the five entries cover the five-page book, and index 4 is its
// last page.
constexpr uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};

// Processes whose parent is this one, zombies included.
int CountChildren() {
  int count = 0;
  DIR* d = opendir("/proc");
  const pid_t self = getpid();
  // If /proc cannot be opened, d is null, the loop never runs and the count is 0.
  while (dirent* e = d ? readdir(d) : nullptr) {
    // Only the directories of processes have names that start with a digit; every other entry is
    // skipped.
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    const std::string all((std::istreambuf_iterator<char>(stat)), {});
    // The command name in the stat line is in parentheses and may itself hold spaces or ')', so
    // the line is read from the last ')': state comes first, then the parent pid. For example,
    // "123 (a b) S 456 ..." gives state 'S' and ppid 456.
    const size_t close = all.rfind(')');
    char state = 0;
    int ppid = 0;
    // A process that ends between readdir and the open gives an empty string, so rfind yields npos
    // and that process is not counted.
    if (close != std::string::npos &&
        std::sscanf(all.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == self)
      ++count;
  }
  if (d) closedir(d);
  return count;
}

class PdfBookTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The PDF archive class must be registered before any window opens a book; TearDown's
    // ResetArchiveClasses removes it again, along with any class a test registers.
    RegisterPdfArchive();
    // Pages of one colour each, 288 x 384 points (600 x 800 at 150 dpi).
    for (const int count : {3, 5}) {
      tools::TPdfWriter w;
      for (int i = 0; i < count; ++i) w.FillRect(w.AddPage(288, 384), 0, 0, 288, 384, kColours[i]);
      w.WriteFile((Dir / ("book" + std::to_string(count) + ".pdf")).string());
    }
    // An empty folder gives a book with no pages, so opening it drops every open PDF.
    std::filesystem::create_directories(Dir / "empty folder");
  }
  void TearDown() override {
    // The window is destroyed before the count, so this checks that its end stops the renderers,
    // not just that they are idle.
    Form.reset();
    EXPECT_EQ(CountChildren(), 0) << "the window's end leaves no renderer";
    ResetArchiveClasses();
    WindowTest::TearDown();
  }
  void CreateReal(std::vector<std::string> CommandLine) {
    CreateWindow(std::move(CommandLine), 1000, 700, std::make_unique<TReaderEngine>(*Config, 1));
  }
  std::string P(const std::string& Name) const { return (Dir / Name).string(); }
  // The colour in the middle of the view's bitmap, without alpha.
  uint32_t Middle(int Dx = 0) const {
    const TBitmap32& b = Form->View().Bitmap();
    // Alpha is masked off so the pixel can be compared with the 24-bit kColours values.
    return b.Pixel(b.Width() / 2 + Dx, b.Height() / 2) & 0xFFFFFFu;
  }
};

TEST_F(PdfBookTest, OpensReadsInBothOrdersAndTwoAtATime) {
  CreateReal({P("book5.pdf")});
  // Errors.front() is only evaluated when the assertion fails, so an empty list is never read
  // here.
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  ASSERT_EQ(Form->Book().ImageCount(), 5);
  EXPECT_EQ(Form->Book().ImagePath(0), "pdf0.png");
  EXPECT_EQ(Form->Book().ImagePath(4), "pdf4.png");
  // Each open PDF runs one child process.
  EXPECT_EQ(CountChildren(), 1) << "one renderer for the book";
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(Middle(), kColours[0]);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Middle(), kColours[1]);
  Key(Qt::Key_End);
  EXPECT_EQ(Middle(), kColours[4]);

  // Settle lets the layout change finish before the key and the pixel reads that depend on it.
  Cmd(acDoublePage).Execute();
  Settle();
  Key(Qt::Key_Home);
  EXPECT_EQ(Form->Book().PageInfo().Text, "1,2/5");
  // In a 1000 px wide view, 150 px left and right of the centre fall inside the left and right
  // page of the spread.
  EXPECT_EQ(Middle(-150), kColours[0]);
  EXPECT_EQ(Middle(150), kColours[1]);
  Cmd(acJapaneseMode).Execute();
  Settle();
  EXPECT_EQ(Form->Book().PageInfo().Text, "2,1/5");
  EXPECT_EQ(Middle(-150), kColours[1]) << "right to left: the first page on the right";
  EXPECT_EQ(Middle(150), kColours[0]);
}

TEST_F(PdfBookTest, DoublePageModeShowsTheFirstSpreadWhole) {
  Config->setOption(opt::dblpage, true);
  CreateReal({P("book3.pdf")});
  ASSERT_EQ(Form->Book().ImageCount(), 3);
  EXPECT_EQ(Form->Book().PageInfo().Text, "1,2/3");
  EXPECT_EQ(Middle(-150), kColours[0]);
  EXPECT_EQ(Middle(150), kColours[1]);
}

TEST_F(PdfBookTest, ReplacingTheBookEndsEveryRenderer) {
  // Both PDFs go into one book: 3 + 5 = 8 images, with one renderer for each file.
  CreateReal({P("book3.pdf"), P("book5.pdf")});
  ASSERT_EQ(Form->Book().ImageCount(), 8);
  EXPECT_EQ(CountChildren(), 2) << "two PDFs run two renderers";
  Open({P("empty folder")});
  EXPECT_EQ(CountChildren(), 0);
  Open({P("book3.pdf")});
  EXPECT_EQ(CountChildren(), 1);
  EXPECT_EQ(Middle(), kColours[0]);
}

TEST_F(PdfBookTest, FilesWithoutPagesAddNothingAndShowNoError) {
  // Neither file has a page: one is plain text, the other has only the PDF signature.
  std::ofstream(Dir / "text.pdf") << "plain text named like a PDF\n";
  std::ofstream(Dir / "signature only.pdf") << "%PDF-1.4 and nothing of a document\n";
  CreateReal({P("text.pdf"), P("signature only.pdf"), P("book3.pdf")});
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  ASSERT_EQ(Form->Book().ImageCount(), 3);
  EXPECT_EQ(Middle(), kColours[0]);
  // A renderer was started for a file that turned out to have no pages; it must be gone, leaving
  // only the one for book3.
  EXPECT_EQ(CountChildren(), 1) << "the renderer of the PDF without pages has gone";
}

// In double-page mode no page is shown before every entry exists: the stand-in renderer's log
// never holds a request for the first page alone at full view width, only the half-width ones
// of the first two-page spread.
TEST_F(PdfBookTest, DoublePageModeShowsNoPageBeforeAllEntriesExist) {
  const std::string script = P("wide.pdf"), log = script + ".log";
  // The sizes line lists three pages of 150 x 200, which is why the book has three images; the log
  // line names the file that the renderer writes its requests to.
  std::ofstream(script) << "%PDF stand-in\nsizes 150 200 150 200 150 200\nlog " << log << "\n";
  // Replaces the PDF archive class so that this file is opened through the BRIVELL_FAKE_RENDERER
  // executable.
  RegisterArchiveClass(10, [](uint8_t, ILoadContext& Context, const std::string& FileName) {
    return std::make_shared<TPDFArchive>(Context, FileName,
                                         TPdfRendererOptions{BRIVELL_FAKE_RENDERER, 30000});
  });
  Config->setOption(opt::dblpage, true);
  // The fit option is a bit mask; only the foPUW bit is set here.
  Config->setOption(opt::fit, uint8_t{1u << unsigned(TFitOption::foPUW)});  // enlarge to the width
  CreateReal({script});
  ASSERT_EQ(Form->Book().ImageCount(), 3);
  EXPECT_EQ(Form->Book().PageInfo().Text, "1,2/3");
  std::ifstream in(log);
  std::map<int, std::set<std::string>> sizes;
  // Each "render" word in the log is followed by the page, the width and the height; other words
  // are skipped. sizes maps each page to the set of "WxH" sizes it was requested at.
  for (std::string word; in >> word;) {
    if (word != "render") continue;
    int page;
    std::string w, h;
    in >> page >> w >> h;
    sizes[page].insert(w + "x" + h);
  }
  // A second size for page 0 would mean it was rendered once on its own, at full width, before the
  // spread was known.
  ASSERT_EQ(sizes[0].size(), 1u) << "page 1 was asked for at one size only";
  EXPECT_EQ(sizes[0], sizes[1]) << "both pages of the first spread at half the view width";
}

}  // namespace
}  // namespace brivell::test
