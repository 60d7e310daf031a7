// The thumbnail strip and the page slider on the real window: the grid and its reflow, the
// stored width, clicks, wheel and keys on the strip, the current row kept centred, the
// slider in both reading orders and its ">>" button, generation stopped by closing, failed
// thumbnails, odd page sizes and the pixels of one thumbnail.

#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>

#include "WindowFixture.h"
#include "brivellutils/ImageDecode.h"
#include "main/PageSlider.h"
#include "main/ReaderEngine.h"
#include "main/ThumbStrip.h"

namespace brivell::test {
namespace {

using enum TCommandId;

// Each image of a book its own colour.
TColor32 PageColor(int I) {
  return 0xFF000000u | uint32_t((30 + I * 37 % 200) << 16 | (200 - I * 23 % 180) << 8 | 90);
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

// The fake engine drawing a 100 x 150 grey picture per image, and reporting each progress step.
class TThumbFakeEngine : public TFakeEngine {
 public:
  std::function<void(bool Total, int64_t Value)> OnProgress;
  int Requests = 0;
  void RequestThumbnail(const std::shared_ptr<TThumbnailJob>& Job) override {
    ++Requests;
    Job->Run([](TThumbnail& T) {
      T.Picture.SetSize(100, 150);
      T.Picture.Clear(0xFF808080u);
      T.Rect = {56, 75, 156, 225};
    });
  }
  void ThumbnailProgress(bool Total, int64_t Value) override {
    if (OnProgress) OnProgress(Total, Value);
  }
};

class ThumbStripTest : public WindowTest {
 protected:
  // A folder book of N PNG pages of W x H, image i of PageColor(i); the names in Bad hold
  // bytes no decoder takes.
  std::string MakeBook(const std::string& Name, int N, int W = 40, int H = 60,
                       std::vector<int> Bad = {}) {
    const auto folder = Dir / Name;
    std::filesystem::create_directories(folder);
    for (int i = 0; i < N; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "p%04d.png", i);
      const bool bad = std::find(Bad.begin(), Bad.end(), i) != Bad.end();
      WriteFile(folder / name,
                bad ? std::vector<uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3} : Png(W, H, PageColor(i)));
    }
    return folder.string();
  }
  void CreateReal(const std::string& Book, int ViewWidth = 1000, int ViewHeight = 700) {
    auto engine = std::make_unique<THookedEngine>(*Config, 1);
    Engine = engine.get();
    CreateWindow({Book}, ViewWidth, ViewHeight, std::move(engine));
  }
  TThumbFakeEngine* CreateFake(const std::string& Book) {
    auto engine = std::make_unique<TThumbFakeEngine>();
    TThumbFakeEngine* fake = engine.get();
    CreateWindow({Book}, 1000, 700, std::move(engine));
    Book_ = fake;
    return fake;
  }
  TThumbStrip& Strip() { return Form->ThumbStrip(); }
  std::vector<TThumbLayer>& Layers() { return Strip().Strip().Layers(); }
  QScrollBar& Bar() { return Strip().ScrollBar(); }
  void ShowStrip() {
    if (!Cmd(acThumbSlider).Checked) Cmd(acThumbSlider).Execute();
    Settle();
  }
  // The strip's width through the splitter, as the user's drag does.
  void DragStripTo(int Width) {
    Strip().SetStripWidth(Width);
    Settle();
  }
  int Columns() { return ThumbColumns(Strip().Strip().width()); }
  // Layer of image Tag, or nullptr.
  const TThumbLayer* LayerOf(int Tag) {
    for (const TThumbLayer& l : Layers())
      if (l.Tag == Tag) return &l;
    return nullptr;
  }
  void ClickLayer(const TThumbLayer& L) {
    QTest::mouseClick(&Strip().Strip(), Qt::LeftButton, Qt::NoModifier, L.Bounds().center());
    Settle();
  }

  THookedEngine* Engine = nullptr;
  TThumbFakeEngine* Book_ = nullptr;
};

TEST_F(ThumbStripTest, ColumnsFollowTheWidthAndTheWidthSurvivesARestart) {
  CreateReal(MakeBook("book", 7));
  ShowStrip();
  ASSERT_EQ(Strip().LayerCount(), 7);
  EXPECT_EQ(Strip().Strip().width(), 220);
  EXPECT_EQ(Columns(), 1);
  EXPECT_EQ(Layers()[1].Place.Left, 5.0f);
  EXPECT_EQ(Layers()[1].Place.Top, 310.0f);

  DragStripTo(436);
  ASSERT_EQ(Strip().Strip().width(), 436);
  EXPECT_EQ(Columns(), 2);
  EXPECT_EQ(Layers()[1].Place.Left, 223.0f) << "the second thumbnail moved up beside the first";
  EXPECT_EQ(Layers()[1].Place.Top, 5.0f);
  EXPECT_EQ(Layers()[4].Place.Top, 615.0f);
  EXPECT_EQ(Config->getOption(opt::thumbviewsize), 436);
  // Four rows of 305 in a 700-pixel strip: the last bottom is 3 x 305 + 305.
  EXPECT_EQ(Bar().maximum(), 3 * 305 + 305 - Strip().Strip().height());

  Form.reset();
  CreateReal(MakeBook("book", 7));
  ShowStrip();
  EXPECT_EQ(Strip().Strip().width(), 436);
  EXPECT_EQ(Columns(), 2);
}

TEST_F(ThumbStripTest, ClickShowsThePageWithoutMovingTheStrip) {
  CreateReal(MakeBook("book", 12));
  ShowStrip();
  ASSERT_EQ(Strip().LayerCount(), 12);
  Bar().setValue(3 * 305);
  Settle();
  const TThumbLayer* layer = LayerOf(4);
  ASSERT_NE(layer, nullptr);
  ClickLayer(*layer);
  EXPECT_EQ(Current(), 4);
  EXPECT_EQ(Bar().value(), 3 * 305) << "a click does not re-centre the strip";
}

TEST_F(ThumbStripTest, PageTurnsKeepTheCurrentRowCentred) {
  CreateReal(MakeBook("book", 20));
  ShowStrip();
  for (int turn = 1; turn <= 8; ++turn) {
    Key(Qt::Key_PageDown);
    ASSERT_EQ(Current(), turn);
    const int wanted =
        std::clamp(ThumbCenterPos(turn, Columns(), Strip().Strip().height()), 0, Bar().maximum());
    EXPECT_EQ(Bar().value(), wanted) << "page " << turn;
  }
  EXPECT_GT(Bar().value(), 0);
}

TEST_F(ThumbStripTest, WheelAndScrollKeysMoveTheStripByRows) {
  CreateReal(MakeBook("book", 20));
  ShowStrip();
  QWidget& strip = Strip().Strip();
  const QPointF pos(20, 20);
  QWheelEvent wheel(pos, strip.mapToGlobal(pos), QPoint(), QPoint(0, -240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&strip, &wheel);
  EXPECT_EQ(Bar().value(), 2 * 305) << "two notches down";
  const int page = Current();
  strip.setFocus();
  // Down and Up are actScrollDown and actScrollUp: they scroll the strip, not the page.
  QTest::keyClick(&strip, Qt::Key_Up);
  EXPECT_EQ(Bar().value(), 305);
  QTest::keyClick(&strip, Qt::Key_Down);
  QTest::keyClick(&strip, Qt::Key_Down);
  EXPECT_EQ(Bar().value(), 3 * 305);
  EXPECT_EQ(Current(), page);
}

TEST_F(ThumbStripTest, SliderFollowsThePageInBothReadingOrders) {
  struct Case {
    const char* Name;
    bool Japanese;
    int Position;  // track-bar position moved to
    int Image;     // image shown then
  };
  const Case cases[] = {
      {"left end is the first page", false, 1, 0},
      {"right end is the last page", false, 10, 9},
      {"position 4 is image 3", false, 4, 3},
      {"JP: left end is the last page", true, 1, 9},
      {"JP: right end is the first page", true, 10, 0},
      {"JP: position 7 is image 3", true, 7, 3},
      {"JP: moving left from image 5 goes forward", true, 2, 8},
  };
  CreateFake("book:10");
  Cmd(acSlider).Execute();
  Settle();
  TPageSlider& slider = Form->Slider();
  ASSERT_TRUE(slider.PanelVisible());
  EXPECT_EQ(slider.TrackBar().maximum(), 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (Cmd(acJapaneseMode).Checked != c.Japanese) Cmd(acJapaneseMode).Execute();
    Form->Navigator().DisplayPage(5, true);
    Settle();
    slider.TrackBar().setValue(c.Position);
    Settle();
    EXPECT_EQ(Current(), c.Image);
    EXPECT_EQ(slider.Edit().text().toStdString(), std::to_string(c.Image + 1));
    // The track bar follows a page shown by other means.
    Form->Navigator().DisplayPage(2, true);
    Settle();
    EXPECT_EQ(slider.TrackBar().value(), c.Japanese ? 10 - 2 : 3);
  }
}

TEST_F(ThumbStripTest, GoButtonTakesOnlyANumberOfAPage) {
  struct Case {
    const char* Text;
    int Image;  // shown afterwards (4 = unchanged)
  };
  const Case cases[] = {
      {"0", 4},  {"11", 4}, {"-3", 4}, {"abc", 4}, {"", 4},
      {"2x", 4}, {"1", 0},  {"10", 9}, {" 7 ", 6},
  };
  CreateFake("book:10");
  Cmd(acSlider).Execute();
  TPageSlider& slider = Form->Slider();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Form->Navigator().DisplayPage(4, true);
    Settle();
    slider.Edit().setText(QString::fromUtf8(c.Text));
    slider.GoButton().click();
    Settle();
    EXPECT_EQ(Current(), c.Image);
  }
}

TEST_F(ThumbStripTest, ClosingDuringGenerationStopsBeforeTheNextImage) {
  TThumbFakeEngine* fake = CreateFake("book:30");
  int steps = 0;
  fake->OnProgress = [&](bool Total, int64_t Value) {
    if (Total) return;
    steps = int(Value);
    if (Value == 3) Form->close();
  };
  ShowStrip();
  EXPECT_TRUE(Form->Closing());
  EXPECT_EQ(Strip().LayerCount(), 3);
  EXPECT_EQ(steps, 3);
  EXPECT_FALSE(Strip().Generating());
}

TEST_F(ThumbStripTest, GenerationDisablesTheCommandsAndBlocksALoad) {
  const std::string second = MakeBook("second", 2);
  CreateReal(MakeBook("first", 6));
  bool checked = false;
  Engine->OnProgress = [&](bool Total, int64_t Value) {
    if (Total || Value != 2) return;
    checked = true;
    EXPECT_FALSE(Cmd(acThumbSlider).IsEnabled());
    EXPECT_FALSE(Cmd(acSlider).IsEnabled());
    EXPECT_FALSE(Form->IsIdle());
    // A book opened meanwhile is not loaded: the thumbnails stay those of this book.
    Form->Driver().LoadArchives({second}, nullptr);
  };
  ShowStrip();
  EXPECT_TRUE(checked);
  EXPECT_EQ(Form->Book().ImageCount(), 6);
  EXPECT_EQ(Strip().LayerCount(), 6);
  EXPECT_TRUE(Cmd(acThumbSlider).IsEnabled());

  // Once idle, the next book replaces the thumbnails, none of the first one left.
  Engine->OnProgress = nullptr;
  Open({second});
  ASSERT_EQ(Form->Book().ImageCount(), 2);
  ASSERT_EQ(Strip().LayerCount(), 2);
  EXPECT_EQ(Layers()[0].Tag, 0);
  EXPECT_EQ(Layers()[1].Tag, 1);
  EXPECT_EQ(Layers()[1].Image.pixel(Layers()[1].Image.width() / 2, 10),
            QColor::fromRgb(PageColor(1)).rgb());
}

TEST_F(ThumbStripTest, AFailedThumbnailLeavesItsCellEmptyUntilTheNextRelayout) {
  CreateReal(MakeBook("book", 5, 40, 60, {2}));
  ShowStrip();
  ASSERT_EQ(Strip().LayerCount(), 4);
  EXPECT_EQ(LayerOf(2), nullptr);
  ASSERT_NE(LayerOf(3), nullptr);
  EXPECT_EQ(LayerOf(3)->Place.Top, 3 * 305 + 5.0f) << "cell 2 stays empty";
  Strip().LayoutThumbnails();
  EXPECT_EQ(LayerOf(3)->Place.Top, 2 * 305 + 5.0f) << "the relayout closes the gap";
  ClickLayer(*LayerOf(3));
  EXPECT_EQ(Current(), 3) << "the tag stays the image's own index";
}

TEST_F(ThumbStripTest, PicturesAreTheScaledPagesCentredInTheirCells) {
  // A page with structure: colour bands in both directions.
  TBitmap32 page(500, 700);
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x)
      page.SetPixel(x, y,
                    0xFF000000u | uint32_t((x * 255 / 500) << 16 | (y * 255 / 700) << 8 |
                                           ((x / 25 + y / 35) % 2) * 255));
  std::vector<uint8_t> png;
  EncodeImage(page, TImageType::itPng, png);
  const auto folder = Dir / "pixels";
  std::filesystem::create_directories(folder);
  WriteFile(folder / "a.png", png);
  CreateReal(folder.string());
  ShowStrip();
  ASSERT_EQ(Strip().LayerCount(), 1);
  const TThumbLayer& layer = Layers()[0];

  // s = min(213 / 500, 300 / 700) = 0.426, held as a single just below it: 212 x 298, one
  // pixel below the cell's top.
  TBitmap32 expected(212, 298);
  page.Resampler = std::make_shared<TDraftResampler>();
  page.DrawTo(expected, expected.BoundsRect());
  EXPECT_EQ(layer.Offset, QPoint(0, 1));
  ASSERT_EQ(layer.Image.width(), 212);
  ASSERT_EQ(layer.Image.height(), 298);
  int mismatches = 0;
  // Above the label, which covers the bottom rows.
  for (int y = 0; y < 250; ++y)
    for (int x = 0; x < 212; ++x)
      if (layer.Image.pixel(x, y) != expected.Pixel(x, y)) ++mismatches;
  EXPECT_EQ(mismatches, 0);
  // The label: translucent black over the bottom edge, the number in white inside it.
  const QColor label = QColor::fromRgba(layer.Image.pixel(106 - 20, 296));
  EXPECT_EQ(label.alpha(), 0xAA);
  bool white = false;
  for (int y = 270; y < 298 && !white; ++y)
    for (int x = 80; x < 133 && !white; ++x) white = layer.Image.pixel(x, y) == 0xFFFFFFFFu;
  EXPECT_TRUE(white);
}

TEST_F(ThumbStripTest, JpegPagesAreDecodedReducedAndMatchTheFullDecode) {
  TBitmap32 page(2000, 3000);
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x)
      page.SetPixel(x, y,
                    0xFF000000u | uint32_t((x * 255 / 2000) << 16 | (y * 255 / 3000) << 8 |
                                           ((x / 200 + y / 200) % 2) * 200));
  std::vector<uint8_t> jpeg;
  EncodeImage(page, TImageType::itJpeg, jpeg);
  const auto folder = Dir / "jpeg";
  std::filesystem::create_directories(folder);
  WriteFile(folder / "a.jpg", jpeg);

  TImageStream entry(folder.string() + "/", (folder / "a.jpg").string(), 0, TImageType::itJpeg, 1,
                     0);
  entry.FStream.Write(jpeg.data(), int64_t(jpeg.size()));
  TBitmap32 reduced;
  const TImageSize full = entry.SaveToThumbnail(reduced);
  EXPECT_EQ(full, (TImageSize{2000, 3000}));
  EXPECT_LT(reduced.Width(), 2000) << "DCT scaling decodes below the full size";
  EXPECT_GE(reduced.Width(), 200);

  TThumbnail thumb;
  DrawThumbnail(entry, thumb);
  EXPECT_EQ(thumb.Rect, (TRect{6, 0, 206, 300}));
  TBitmap32 decoded;
  DecodeImage(decoded, jpeg);
  TBitmap32 expected(200, 300);
  decoded.Resampler = std::make_shared<TDraftResampler>();
  decoded.DrawTo(expected, expected.BoundsRect());
  int far = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 200; ++x) {
      const TColor32 a = thumb.Picture.Pixel(x, y), b = expected.Pixel(x, y);
      for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 24) ++far;
    }
  EXPECT_LT(far, 200 * 300 * 3 / 100) << "within JPEG's own error of the full decode";
}

TEST_F(ThumbStripTest, OddPageSizesAndOnePageBooks) {
  struct Case {
    const char* Name;
    int W, H;
    QPoint Inside;  // a point of the picture in the cell, clear of the label
  };
  const Case cases[] = {
      {"1 x 1 is enlarged to the cell's width", 1, 1, QPoint(106, 100)},
      {"20000 x 100 is one pixel tall", 20000, 100, QPoint(10, 149)},
      {"100 x 20000 is one pixel wide", 100, 20000, QPoint(106, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CreateReal(MakeBook(std::to_string(c.W) + "x" + std::to_string(c.H), 1, c.W, c.H));
    ShowStrip();
    ASSERT_EQ(Strip().LayerCount(), 1);
    const TThumbLayer& layer = Layers()[0];
    const QRect bounds(layer.Offset, layer.Image.size());
    EXPECT_TRUE(QRect(0, 0, 213, 300).contains(bounds)) << "the layer lies inside its cell";
    ASSERT_TRUE(bounds.contains(c.Inside));
    EXPECT_EQ(layer.Image.pixel(c.Inside - layer.Offset), QColor::fromRgb(PageColor(0)).rgb());
    EXPECT_EQ(Bar().maximum(), 0) << "one thumbnail fits";
    Form.reset();
  }
}

}  // namespace
}  // namespace brivell::test
