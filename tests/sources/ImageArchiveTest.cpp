#include <gtest/gtest.h>

#include "TestSupport.h"
#include "sources/ImageArchive.h"

namespace brivell {
namespace {

// A rendering source whose pages are plain colours of a known size.
class TFakeDynamic : public TDynamicArchive {
 public:
  TFakeDynamic(ILoadContext& Context) : TDynamicArchive(Context, "/doc.pdf") {}
  void LoadPicturesStream(int32_t, const TOnLoadingError&) override {}
  bool GetFirstImage(TBitmap32& Bitmap, const TOnLoadingError&) override {
    GetBitmap32(0, Bitmap, TExtractMode::emIdeal, TRotateOption::roNormal);
    return true;
  }
  void GetBitmap32(int32_t PageNum, TBitmap32& Bitmap, TExtractMode,
                   TRotateOption Rotate) override {
    Bitmap.SetSize(4 + PageNum, 2);
    Bitmap.Clear(0xFF00FF00u);
    ApplyRotation(Bitmap, Rotate);
  }
  TImageSize GetSize(int32_t PageNum) override { return {4 + PageNum, 2}; }
};

std::unique_ptr<TImageStream> Entry(const std::string& Path, int32_t Volume, int32_t Index = 0) {
  return std::make_unique<TImageStream>("/a.cbz", Path, 1, GetImageType(Path), Volume, Index);
}

TEST(BookOrderTest, VolumesThenNaturalPathsThenPageNumbers) {
  testing::TFakeContext context;
  auto source = std::make_shared<TFakeDynamic>(context);
  TImageList book;
  book.push_back(Entry("page10.jpg", 1));
  book.push_back(std::make_unique<TImageDynamic>(source, "/doc.pdf", "pdf10.png", 1, 3, 10));
  book.push_back(Entry("page2.jpg", 2));
  book.push_back(Entry("page2.jpg", 1));
  book.push_back(std::make_unique<TImageDynamic>(source, "/doc.pdf", "pdf9.png", 1, 3, 9));
  book.push_back(Entry("ch1/page3.jpg", 1));
  SortBook(book, false);
  std::vector<std::pair<int32_t, std::string>> got;
  for (const auto& e : book) got.emplace_back(e->FVolume, e->FPath);
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, std::string>>{{1, "ch1/page3.jpg"},
                                                               {1, "page2.jpg"},
                                                               {1, "page10.jpg"},
                                                               {2, "page2.jpg"},
                                                               {3, "pdf9.png"},
                                                               {3, "pdf10.png"}}));
  SortBook(book, true);
  EXPECT_EQ(book[1]->FPath, "page10.jpg");
  EXPECT_EQ(book[2]->FPath, "page2.jpg");
}

TEST(BookOrderTest, IndexComparer) {
  auto a = Entry("z.jpg", 1, 0), b = Entry("a.jpg", 1, 5), c = Entry("a.jpg", 2, 0);
  EXPECT_LT(TImageIndexComparer(*a, *b), 0);
  EXPECT_LT(TImageIndexComparer(*b, *c), 0);
  EXPECT_EQ(TImageIndexComparer(*a, *a), 0);
}

TEST(ImageStreamTest, DecodesWithRotationAndSizeFromHeader) {
  auto e = Entry("p.png", 1);
  const auto png = testing::MakePng(6, 3, 0x102030);
  e->FStream.Write(png.data(), int64_t(png.size()));
  EXPECT_EQ(e->GetSize(), (TImageSize{6, 3}));
  EXPECT_TRUE(e->GetIsLandscape());
  struct TCase {
    TRotateOption Rotate;
    int32_t Width, Height;
    bool Landscape;
  };
  for (const TCase c :
       {TCase{TRotateOption::roNormal, 6, 3, true}, TCase{TRotateOption::roLeft, 3, 6, false},
        TCase{TRotateOption::roRight, 3, 6, false}, TCase{TRotateOption::roInvert, 6, 3, true}}) {
    e->FRotate = c.Rotate;
    TBitmap32 bitmap;
    e->SaveToBitmap32Frame(bitmap, TExtractMode::emScale);
    EXPECT_EQ(bitmap.Width(), c.Width);
    EXPECT_EQ(bitmap.Height(), c.Height);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFF102030u);
    TBitmap32Frames frames;
    frames.Add();
    frames.Add();
    e->SaveToBitmap32(frames, TExtractMode::emIdeal);
    ASSERT_EQ(frames.Count(), 1u);
    EXPECT_EQ(frames[0].Width(), c.Width);
    EXPECT_EQ(e->GetIsLandscape(), c.Landscape);
  }
}

TEST(ImageStreamTest, TypeComesFromThePathAgain) {
  // PNG bytes under a ".webp" name: the name picks the WebP decoder, which fails.
  auto e = Entry("p.webp", 1);
  const auto png = testing::MakePng(2, 2);
  e->FStream.Write(png.data(), int64_t(png.size()));
  TBitmap32 bitmap;
  EXPECT_THROW(e->SaveToBitmap32Frame(bitmap, TExtractMode::emIdeal), EBrivellError);
  auto unknown = Entry("p.xyz", 1);
  EXPECT_EQ(unknown->GetSize(), (TImageSize{0, 0}));
}

TEST(ImageStreamTest, SaveToFileKeepsBytesReencodesOrWritesNothing) {
  testing::TTempDir dir;
  auto e = Entry("p.png", 1);
  const auto png = testing::MakePng(5, 4, 0xAA0000);
  e->FStream.Write(png.data(), int64_t(png.size()));
  e->SaveToFile(dir / "same.PNG");
  EXPECT_EQ(testing::ReadFile(dir / "same.PNG"), png);
  e->SaveToFile(dir / "other.bmp");
  const auto bmp = testing::ReadFile(dir / "other.bmp");
  ASSERT_GE(bmp.size(), 2u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  for (const char* name : {"x.webp", "x.txt"}) {
    e->SaveToFile(dir / name);
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  }
}

TEST(ImageDynamicTest, OneFrameAndSourceStaysAlive) {
  testing::TFakeContext context;
  std::unique_ptr<TImageDynamic> page;
  {
    auto source = std::make_shared<TFakeDynamic>(context);
    page = std::make_unique<TImageDynamic>(source, "/doc.pdf", "pdf2.png", 1, 1, 2);
  }
  TBitmap32Frames frames;
  frames.Add();
  frames.Add();
  page->FRotate = TRotateOption::roRight;
  page->SaveToBitmap32(frames, TExtractMode::emThumb);
  ASSERT_EQ(frames.Count(), 1u);
  EXPECT_EQ(frames[0].Width(), 2);
  EXPECT_EQ(frames[0].Height(), 6);
  EXPECT_EQ(page->GetSize(), (TImageSize{6, 2}));
  testing::TTempDir dir;
  page->SaveToFile(dir / "p.webp");
  EXPECT_FALSE(std::filesystem::exists(dir / "p.webp"));
  page->SaveToFile(dir / "p.png");
  EXPECT_TRUE(std::filesystem::exists(dir / "p.png"));
}

}  // namespace
}  // namespace brivell
