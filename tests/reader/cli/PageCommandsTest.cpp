// brivell-cli spreads and render, run as a program on a folder of PNG pages made here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brivellutils/ImageDecode.h"

namespace brivell {
namespace {

namespace fs = std::filesystem;

// Outcome of one program run: the exit code, or -1 when popen fails or the child does not exit
// normally, and the text of stdout and stderr together.
struct TRun {
  int Status = -1;
  std::string Out;
};

// Wraps s in single quotes for the shell; each quote inside becomes '\'' (close, escaped quote,
// reopen). Example: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class PageCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place, so tmpl then names the created folder.
    char tmpl[] = "/tmp/brivell-pages-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    FDir = tmpl;
    // book holds the pages, db is the store passed with --db, and home serves as HOME and
    // XDG_CONFIG_HOME in Run.
    fs::create_directories(FDir / "book");
    fs::create_directories(FDir / "db");
    fs::create_directories(FDir / "home");
    // Pages 1, 2 portrait, 3 landscape, 4 shorter, 5 portrait, each with a white border.
    const int sizes[][2] = {{400, 600}, {400, 600}, {900, 600}, {400, 500}, {400, 600}};
    // Writes p01.png to p05.png; the program sees them in name order as page indices 0 to 4.
    for (int i = 0; i < 5; ++i) Page(i + 1, sizes[i][0], sizes[i][1]);
  }
  void TearDown() override { fs::remove_all(FDir); }

  // Draws a white w by h bitmap with a filled rectangle 8 pixels in from each edge. The bits from
  // 16 up are set to n*40 (120 for n 3), so the pages differ. It is encoded as PNG and written as
  // pNN.png.
  void Page(int n, int w, int h) {
    TBitmap32 b(w, h);
    b.Clear(0xFFFFFFFFu);
    b.FillRect({8, 8, w - 8, h - 8}, 0xFF000000u | uint32_t(n * 40) << 16 | 0x4080u);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodeImage(b, TImageType::itPng, png));
    char name[32];
    std::snprintf(name, sizeof name, "p%02d.png", n);
    std::ofstream(FDir / "book" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  }

  // Builds one shell command: the environment assignments, the program at BRIVELL_CLI, --db, the
  // caller's Args and the book folder last. 2>&1 merges the error text into the captured output.
  TRun Run(const std::string& Args) {
    // The program gets a home and configuration folders of its own.
    const std::string env = "HOME=" + Quote((FDir / "home").string()) +
                            " XDG_CONFIG_HOME=" + Quote((FDir / "home").string()) + " ";
    const std::string cmd = env + Quote(BRIVELL_CLI) + " --db " + Quote((FDir / "db").string()) +
                            " " + Args + " " + Quote((FDir / "book").string()) + " 2>&1";
    TRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
    const int status = pclose(p);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  // A quoted path under FDir, ready to insert into Args.
  std::string Out(const char* name) { return Quote((FDir / name).string()); }

  fs::path FDir;
};

TEST_F(PageCommandsTest, SpreadsTable) {
  struct Case {
    const char* args;
    const char* want;
  };
  // Each output line is one spread: two zero-based page indices, with -1 for no second page.
  // Example: with --double, 0 1 pairs the first two portraits, index 2 (the landscape page) stands
  // alone, then 3 4.
  const Case cases[] = {
      {"spreads", "0 -1\n1 -1\n2 -1\n3 -1\n4 -1\n"},
      {"spreads --double", "0 1\n2 -1\n3 4\n"},
      {"spreads --double --cover", "0 -1\n1 -1\n2 -1\n3 4\n"},
      {"spreads --double --forward", "0 1\n1 -1\n2 -1\n3 4\n4 -1\n"},
  };
  for (const auto& c : cases) {
    const TRun r = Run(c.args);
    EXPECT_EQ(r.Status, 0) << c.args << "\n" << r.Out;
    EXPECT_EQ(r.Out, c.want) << c.args;
  }
}

TEST_F(PageCommandsTest, RenderTable) {
  // Used to build the expected caption lines.
  const std::string book = (FDir / "book").string();
  struct Case {
    std::string args;
    std::string want;
    int32_t w, h;
  };
  // Worked sizes: 400x600 fits 1000x800 at scale 1. With --double on view 500x300, the 880x600
  // spread is halved to 440x300, and --japanese puts page 5 first in text and caption. --fit-all
  // fits the 900x600 landscape to 1000 wide: 1000/900 gives 1.11111116, and 600 times that rounds
  // to 667 rows. --zoom 2.5 gives 1000x1500. back-color 0x332211 is printed as 0x112233.
  const Case cases[] = {
      {"render --view 1000x800 -o " + Out("a.png"),
       "spread 0 -1\nscale 1\nsize 400x600\nbackground 0x464646\ntext 1/5\ncaption " + book +
           "/p01.png\n",
       400, 600},
      // The shorter page 4 is enlarged to 600 rows: 480 + 400 wide.
      {"render --view 1000x800 --double --page 4 --filter 9 -o " + Out("a.png"),
       "spread 3 4\nscale 1\nsize 880x600\nbackground 0x464646\ntext 4,5/5\ncaption [" + book +
           "/p04.png + " + book + "/p05.png]\n",
       880, 600},
      {"render --view 500x300 --double --japanese --page 3 --filter 7 --auto-background -o " +
           Out("a.png"),
       "spread 3 4\nscale 0.5\nsize 440x300\nbackground 0xFFFFFF\ntext 5,4/5\ncaption [" + book +
           "/p05.png + " + book + "/p04.png]\n",
       440, 300},
      {"render --view 1000x800 --fit-all --zoom 3 --back-color 0x332211 --page 2 -o " +
           Out("a.png"),
       "spread 2 -1\nscale 1.11111116\nsize 1000x667\nbackground 0x112233\ntext 3/5\ncaption " +
           book + "/p03.png\n",
       1000, 667},
      {"render --view 1000x800 --zoom 2.5 --page 1 -o " + Out("a.png"),
       "spread 1 -1\nscale 2.5\nsize 1000x1500\nbackground 0x464646\ntext 2/5\ncaption " + book +
           "/p02.png\n",
       1000, 1500},
  };
  for (const auto& c : cases) {
    // Removes the previous case's output so a stale file cannot pass the size check.
    fs::remove(FDir / "a.png");
    const TRun r = Run(c.args);
    EXPECT_EQ(r.Status, 0) << c.args << "\n" << r.Out;
    EXPECT_EQ(r.Out, c.want) << c.args;
    std::ifstream f(FDir / "a.png", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                     std::istreambuf_iterator<char>());
    TBitmap32 png;
    // Decodes what the program wrote and compares its dimensions with the size line expected for
    // the case.
    ASSERT_NO_THROW(DecodeImage(png, bytes)) << c.args;
    EXPECT_EQ(png.Width(), c.w) << c.args;
    EXPECT_EQ(png.Height(), c.h) << c.args;
  }
}

TEST_F(PageCommandsTest, RenderFollowsTheBooksComicInfoDirection) {
  // A Manga value of YesAndRightToLeft must give the same 5,4 order as --japanese, without the
  // flag.
  std::ofstream(FDir / "book" / "ComicInfo.xml")
      << "<ComicInfo><Manga>YesAndRightToLeft</Manga></ComicInfo>";
  const TRun r = Run("render --view 500x300 --double --page 3 -o " + Out("a.png"));
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(r.Out.find("text 5,4/5\n"), std::string::npos) << r.Out;
}

TEST_F(PageCommandsTest, RenderErrorsTable) {
  struct Case {
    const char* name;
    std::string args;
    int status;
    const char* text;
  };
  // Status 2 comes with argument rejections, 1 with a failure during rendering. 1e40 is past the
  // float range, while 1e7 parses but asks for a bitmap too large to make. --page 5 is out of
  // range because the five pages are indices 0 to 4.
  const Case cases[] = {
      {"unknown filter", "render --view 100x100 --filter 16 -o " + Out("e.png"), 2,
       "unknow ressampler."},
      {"zero view", "render --view 0x0 -o " + Out("e.png"), 2, "invalid value for --view"},
      {"no output", "render --view 100x100", 2, "required"},
      {"zoom past a float", "render --view 1000x800 --zoom 1e40 -o " + Out("e.png"), 2,
       "invalid value for --zoom"},
      {"zoom not a number", "render --view 1000x800 --zoom nan -o " + Out("e.png"), 2,
       "invalid value for --zoom"},
      {"negative zoom", "render --view 1000x800 --zoom -2 -o " + Out("e.png"), 2,
       "invalid value for --zoom"},
      {"huge zoom", "render --view 1000x800 --zoom 1e7 -o " + Out("e.png"), 1,
       "Invalid bitmap size"},
      {"page out of range", "render --view 100x100 --page 5 -o " + Out("e.png"), 2, "out of range"},
  };
  for (const auto& c : cases) {
    const TRun r = Run(c.args);
    EXPECT_EQ(r.Status, c.status) << c.name << "\n" << r.Out;
    EXPECT_NE(r.Out.find(c.text), std::string::npos) << c.name << "\n" << r.Out;
  }
}

TEST_F(PageCommandsTest, BrokenPageInATwoPageSpreadShowsTheErrorImage) {
  // Keeps the PNG signature and cuts the body, so p05.png is taken as a PNG but cannot be decoded.
  std::ofstream(FDir / "book" / "p05.png", std::ios::binary | std::ios::trunc)
      << "\x89PNG\r\n\x1a\nbroken";
  // In the double spread 3 4, the broken page still lets the render finish, with a 32x32 size
  // line.
  const TRun r = Run("render --view 1000x800 --double --page 3 -o " + Out("b.png"));
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(r.Out.find("size 32x32\n"), std::string::npos) << r.Out;
  // Index 4 alone is the broken page: the run fails with 1 and writes no output file.
  const TRun alone = Run("render --view 1000x800 --page 4 -o " + Out("c.png"));
  EXPECT_EQ(alone.Status, 1) << alone.Out;
  EXPECT_FALSE(fs::exists(FDir / "c.png"));
}

}  // namespace
}  // namespace brivell
