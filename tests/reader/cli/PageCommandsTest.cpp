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

struct TRun {
  int Status = -1;
  std::string Out;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class PageCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brivell-pages-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    FDir = tmpl;
    fs::create_directories(FDir / "book");
    fs::create_directories(FDir / "db");
    fs::create_directories(FDir / "home");
    // Pages 1, 2 portrait, 3 landscape, 4 shorter, 5 portrait, each with a white border.
    const int sizes[][2] = {{400, 600}, {400, 600}, {900, 600}, {400, 500}, {400, 600}};
    for (int i = 0; i < 5; ++i) Page(i + 1, sizes[i][0], sizes[i][1]);
  }
  void TearDown() override { fs::remove_all(FDir); }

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

  TRun Run(const std::string& Args) { return RunOn(Args, FDir / "book"); }

  TRun RunOn(const std::string& Args, const fs::path& Book) {
    // The program gets a home and configuration folders of its own.
    const std::string env = "HOME=" + Quote((FDir / "home").string()) +
                            " XDG_CONFIG_HOME=" + Quote((FDir / "home").string()) + " ";
    const std::string cmd = env + Quote(BRIVELL_CLI) + " --db " + Quote((FDir / "db").string()) +
                            " " + Args + " " + Quote(Book.string()) + " 2>&1";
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

  std::string Out(const char* name) { return Quote((FDir / name).string()); }

  std::vector<uint8_t> Bytes(const fs::path& Path) {
    std::ifstream f(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

  fs::path FDir;
};

TEST_F(PageCommandsTest, SpreadsTable) {
  struct Case {
    const char* args;
    const char* want;
  };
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
  const std::string book = (FDir / "book").string();
  struct Case {
    std::string args;
    std::string want;
    int32_t w, h;
  };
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
    fs::remove(FDir / "a.png");
    const TRun r = Run(c.args);
    EXPECT_EQ(r.Status, 0) << c.args << "\n" << r.Out;
    EXPECT_EQ(r.Out, c.want) << c.args;
    std::ifstream f(FDir / "a.png", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                     std::istreambuf_iterator<char>());
    TBitmap32 png;
    ASSERT_NO_THROW(DecodeImage(png, bytes)) << c.args;
    EXPECT_EQ(png.Width(), c.w) << c.args;
    EXPECT_EQ(png.Height(), c.h) << c.args;
  }
}

TEST_F(PageCommandsTest, RenderFollowsTheBooksComicInfoDirection) {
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
  std::ofstream(FDir / "book" / "p05.png", std::ios::binary | std::ios::trunc)
      << "\x89PNG\r\n\x1a\nbroken";
  const TRun r = Run("render --view 1000x800 --double --page 3 -o " + Out("b.png"));
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(r.Out.find("size 32x32\n"), std::string::npos) << r.Out;
  const TRun alone = Run("render --view 1000x800 --page 4 -o " + Out("c.png"));
  EXPECT_EQ(alone.Status, 1) << alone.Out;
  EXPECT_FALSE(fs::exists(FDir / "c.png"));
}

uint32_t Crc32(const std::vector<uint8_t>& Data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint8_t b : Data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct TZipEntry {
  std::string Name;
  std::vector<uint8_t> Data;
  // Marked as encrypted: reading it asks for a password, which the command line refuses
  // without --password, and the file fails to load.
  bool Encrypted = false;
};

// A zip of stored entries, in the given order.
void WriteStoredZip(const fs::path& Path, const std::vector<TZipEntry>& Entries) {
  std::vector<uint8_t> out, central;
  auto put = [](std::vector<uint8_t>& v, uint32_t x, int n) {
    for (int i = 0; i < n; ++i) v.push_back(uint8_t(x >> (8 * i)));
  };
  for (const TZipEntry& e : Entries) {
    const auto offset = uint32_t(out.size());
    const uint32_t crc = Crc32(e.Data);
    const auto size = uint32_t(e.Data.size());
    auto header = [&](std::vector<uint8_t>& v, bool isCentral) {
      put(v, isCentral ? 0x02014B50 : 0x04034B50, 4);
      if (isCentral) put(v, 20, 2);
      put(v, 10, 2);                   // version needed
      put(v, e.Encrypted ? 1 : 0, 2);  // flags
      put(v, 0, 2);                    // stored
      put(v, 0, 2);                    // time
      put(v, 0x5A21, 2);
      put(v, crc, 4);
      put(v, size, 4);
      put(v, size, 4);
      put(v, uint32_t(e.Name.size()), 2);
      put(v, 0, 2);  // extra
      if (isCentral) {
        put(v, 0, 2);  // comment
        put(v, 0, 2);  // disk
        put(v, 0, 2);  // internal attributes
        put(v, 0, 4);  // external attributes
        put(v, offset, 4);
      }
      v.insert(v.end(), e.Name.begin(), e.Name.end());
    };
    header(out, false);
    out.insert(out.end(), e.Data.begin(), e.Data.end());
    header(central, true);
  }
  const auto cdOffset = uint32_t(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put(out, 0x06054B50, 4);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, uint32_t(Entries.size()), 2);
  put(out, uint32_t(Entries.size()), 2);
  put(out, uint32_t(central.size()), 4);
  put(out, cdOffset, 4);
  put(out, 0, 2);
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// A .cbz whose last page cannot be read without a password: a render that reads the whole book
// reports it, one that stops after the pages its spread needs does not, and still counts every
// page.
TEST_F(PageCommandsTest, RenderReadsTheBookOnlyUpToTheSpreadItShows) {
  std::vector<TZipEntry> pages;
  for (int i = 1; i <= 5; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%02d.png", i);
    pages.push_back({name, Bytes(FDir / "book" / name)});
  }
  auto withTail = [&](std::vector<TZipEntry> Middle) {
    std::vector<TZipEntry> all = pages;
    all.insert(all.end(), Middle.begin(), Middle.end());
    all.push_back({"p06.png", pages[0].Data, true});
    return all;
  };
  const TZipEntry rightToLeft{"ComicInfo.xml", [] {
                                const std::string xml =
                                    "<ComicInfo><Manga>YesAndRightToLeft</Manga></ComicInfo>";
                                return std::vector<uint8_t>(xml.begin(), xml.end());
                              }()};
  WriteStoredZip(FDir / "plain.cbz", withTail({}));
  // The book's reading direction is stored after page 5: it is read before stopping.
  WriteStoredZip(FDir / "manga.cbz", withTail({rightToLeft}));
  struct Case {
    const char* name;
    const char* book;
    std::string args;
    int status;
    std::string want;  // a line of the output
  };
  const Case cases[] = {
      {"first page", "plain.cbz", "render --view 1000x800", 0, "text 1/6\n"},
      {"a page in the middle", "plain.cbz", "render --view 1000x800 --page 3", 0, "text 4/6\n"},
      {"a two-page spread", "plain.cbz", "render --view 1000x800 --double --page 1", 0,
       "text 1,2/6\n"},
      {"the direction stored late", "manga.cbz", "render --view 1000x800 --double --page 0", 0,
       "text 2,1/6\n"},
      // The page after page 5 decides its pairing: the locked page is read and reported.
      {"a spread next to the locked page", "plain.cbz", "render --view 1000x800 --page 4", 1,
       "Error when loading file"},
      {"the locked page", "plain.cbz", "render --view 1000x800 --page 5", 1,
       "Error when loading file"},
  };
  for (const auto& c : cases) {
    const TRun r = RunOn(c.args + " -o " + Out("z.png"), FDir / c.book);
    EXPECT_EQ(r.Status, c.status) << c.name << "\n" << r.Out;
    EXPECT_NE(r.Out.find(c.want), std::string::npos) << c.name << "\n" << r.Out;
  }
}

}  // namespace
}  // namespace brivell
