// The window and brivell-cli render share one display path: on the same book, store, view
// size and page, the window's page view shows exactly the bitmap, background, page text and
// caption the command line writes.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "brivellutils/ImageDecode.h"
#include "main/ReaderEngine.h"

namespace brivell::test {
namespace {

using enum TCommandId;

std::string Quote(const std::string& S) {
  std::string q = "'";
  for (char c : S) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class DisplayPathTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Book = Dir / "book";
    std::filesystem::create_directories(Book);
    // Gradient pages larger than the view, so the shown frame is a resampled one; page 3 is
    // shorter, so a spread with it is joined and has a border colour of its own.
    const int sizes[][2] = {{900, 1300}, {900, 1300}, {900, 1000}, {900, 1300}};
    for (int i = 0; i < 4; ++i) {
      const int w = sizes[i][0], h = sizes[i][1];
      TBitmap32 b(w, h);
      b.Clear(0xFFFFFFFFu);
      for (int y = 30; y < h - 30; ++y)
        for (int x = 30; x < w - 30; ++x)
          b.SetPixel(x, y,
                     0xFF000000u | uint32_t((x * 255) / w) << 16 | uint32_t((y * 255) / h) << 8 |
                         uint32_t(40 * i));
      std::vector<uint8_t> png;
      ASSERT_TRUE(EncodeImage(b, TImageType::itPng, png));
      std::ofstream(Book / ("p" + std::to_string(i + 1) + ".png"), std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
  }

  // brivell-cli render on the window's store at the window's view size; its output lines.
  std::string Render(int Page, const std::string& Flags, const std::filesystem::path& Out) {
    const TImageViewer& v = Form->View();
    const std::string cmd = Quote(BRIVELL_CLI) + " --db " + Quote(Dir.string()) +
                            " render --view " + std::to_string(v.DisplayWidth()) + "x" +
                            std::to_string(v.DisplayHeight()) + " --page " + std::to_string(Page) +
                            " " + Flags + " -o " + Quote(Out.string()) + " " +
                            Quote(Book.string()) + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd << "\n" << out;
    return out;
  }

  static std::string Line(const std::string& Out, const std::string& Key) {
    const size_t at = Out.find(Key + " ");
    if (at == std::string::npos) return {};
    const size_t from = at + Key.size() + 1;
    return Out.substr(from, Out.find('\n', from) - from);
  }

  std::filesystem::path Book;
  TReaderEngine* Engine = nullptr;
};

TEST_F(DisplayPathTest, TheWindowShowsWhatRenderWrites) {
  struct Case {
    const char* Name;
    bool Double;
    bool AutoBackground;
    int Page;
  };
  const Case cases[] = {
      {"one page, fixed background", false, false, 1},
      {"two joined pages, border colour as background", true, true, 2},
  };
  for (const Case& c : cases) {
    Config->setOption(opt::autobackground, c.AutoBackground);
    auto engine = std::make_unique<TReaderEngine>(*Config, 1);
    Engine = engine.get();
    CreateWindow({Book.string()}, 1000, 700, std::move(engine));
    if (c.Double) {
      Cmd(acDoublePage).Execute();
      Settle();
    }
    Form->Navigator().DisplayPage(c.Page, true);
    Settle();
    // Once the display-size frames are made, a redisplay shows them, as render does.
    Engine->Pipeline().Drain();
    Form->Navigator().Redisplay();
    Settle();

    const std::filesystem::path png = Dir / "render.png";
    const std::string out = Render(c.Page, c.Double ? "--double" : "", png);
    std::ifstream in(png, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    TBitmap32 cli;
    ASSERT_NO_THROW(DecodeImage(cli, TByteSpan(bytes.data(), bytes.size()))) << c.Name << out;

    const TBitmap32& shown = Form->View().Bitmap();
    ASSERT_EQ(shown.Width(), cli.Width()) << c.Name;
    ASSERT_EQ(shown.Height(), cli.Height()) << c.Name;
    int differing = 0;
    for (int y = 0; y < cli.Height(); ++y)
      for (int x = 0; x < cli.Width(); ++x) differing += shown.Pixel(x, y) != cli.Pixel(x, y);
    EXPECT_EQ(differing, 0) << c.Name;

    char back[16];
    std::snprintf(back, sizeof back, "0x%06X",
                  unsigned(Color32Of(Form->View().BackColor(), 0) & 0xFFFFFFu));
    EXPECT_EQ(Line(out, "background"), back) << c.Name;
    if (c.AutoBackground) {
      EXPECT_EQ(std::string(back), "0xFFFFFF") << c.Name << ": the border";
    }
    EXPECT_EQ(Line(out, "text"), Form->Book().PageInfo().Text) << c.Name;
    EXPECT_EQ(Line(out, "caption"), Form->windowTitle().toStdString()) << c.Name;
    Form.reset();
  }
}

}  // namespace
}  // namespace brivell::test
