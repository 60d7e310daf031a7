/*
 * Tests page ordering, decoding, rotation and saving for archive pages (TImageStream) and rendered
 * pages (TImageDynamic). TFakeDynamic stands in for a rendering source whose page n is a plain
 * (4+n)x2 bitmap. MakeJpegPage gives a JPEG entry together with its own stored bytes and decoded
 * pixels, so that a saved file can be compared either byte for byte or pixel for pixel. The save
 * tests also check that failures name the path and leave no partial or temporary files behind.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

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
    // Page sizes differ by page number, so page 2 is 6x2, and rotation is applied after the fill.
    Bitmap.SetSize(4 + PageNum, 2);
    Bitmap.Clear(0xFF00FF00u);
    ApplyRotation(Bitmap, Rotate);
  }
  TImageSize GetSize(int32_t PageNum) override { return {4 + PageNum, 2}; }
};

std::unique_ptr<TImageStream> Entry(const std::string& Path, int32_t Volume, int32_t Index = 0) {
  // Each entry is in archive /a.cbz, with comic id 1, and its image type is taken from its path.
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
  // Volume first, then natural path order (page2 before page10); the rendered pages, volume 3,
  // come last as pdf9 then pdf10.
  SortBook(book, false);
  std::vector<std::pair<int32_t, std::string>> got;
  for (const auto& e : book) got.emplace_back(e->FVolume, e->FPath);
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, std::string>>{{1, "ch1/page3.jpg"},
                                                               {1, "page2.jpg"},
                                                               {1, "page10.jpg"},
                                                               {2, "page2.jpg"},
                                                               {3, "pdf9.png"},
                                                               {3, "pdf10.png"}}));
  // With true, paths compare as plain strings, so page10.jpg now comes before page2.jpg inside
  // volume 1.
  SortBook(book, true);
  EXPECT_EQ(book[1]->FPath, "page10.jpg");
  EXPECT_EQ(book[2]->FPath, "page2.jpg");
}

TEST(BookOrderTest, IndexComparer) {
  auto a = Entry("z.jpg", 1, 0), b = Entry("a.jpg", 1, 5), c = Entry("a.jpg", 2, 0);
  // The index comparer orders by volume and then by index in the archive, ignoring names: z.jpg at
  // index 0 comes before a.jpg at index 5.
  EXPECT_LT(TImageIndexComparer(*a, *b), 0);
  EXPECT_LT(TImageIndexComparer(*b, *c), 0);
  EXPECT_EQ(TImageIndexComparer(*a, *a), 0);
}

TEST(ImageStreamTest, DecodesWithRotationAndSizeFromHeader) {
  auto e = Entry("p.png", 1);
  const auto png = testing::MakePng(6, 3, 0x102030);
  e->FStream.Write(png.data(), int64_t(png.size()));
  // The size is read from the PNG header without a full decode.
  EXPECT_EQ(e->GetSize(), (TImageSize{6, 3}));
  EXPECT_TRUE(e->GetIsLandscape());
  struct TCase {
    TRotateOption Rotate;
    int32_t Width, Height;
    bool Landscape;
  };
  // Turning left or right swaps width and height; the image is one colour, so pixel (0,0) is the
  // same in every rotation.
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
    // The two frames added beforehand must be replaced by a single frame.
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
  // An unknown extension gives a zero size instead of raising.
  EXPECT_EQ(unknown->GetSize(), (TImageSize{0, 0}));
}

// A JPEG page of distinct colours, its stored bytes and its decoded pixels.
struct TJpegPage {
  std::unique_ptr<TImageStream> Entry;
  std::vector<uint8_t> Bytes;
  // The JPEG is decoded again for the pixels, because JPEG is lossy and they differ from the
  // source bitmap.
  TBitmap32 Pixels;
};

TJpegPage MakeJpegPage() {
  TBitmap32 source(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      source.ScanLine(y)[x] = 0xFF000000u | uint32_t(x * 15 << 16 | y * 30);
  TJpegPage p;
  EXPECT_TRUE(EncodeImage(source, TImageType::itJpeg, p.Bytes));
  p.Entry = Entry("ch1/p001.jpg", 1);
  p.Entry->FStream.Write(p.Bytes.data(), int64_t(p.Bytes.size()));
  DecodeImage(p.Pixels, p.Bytes);
  return p;
}

bool SamePixels(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  // The sizes are checked first, because std::equal reads PixelCount pixels from b as well.
  return std::equal(a.Bits(), a.Bits() + a.PixelCount(), b.Bits());
}

std::vector<std::string> FolderNames(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImageStreamTest, SaveToFileKeepsStoredBytesOrReencodesByExtension) {
  testing::TTempDir dir;
  TJpegPage page = MakeJpegPage();
  struct TCase {
    const char* Name;
    TImageType Written;  // the format found in the file
    bool StoredBytes;    // the page's bytes unchanged
    bool Lossless;       // decodes to the page's own pixels
  };
  // A matching extension, in any case, copies the stored bytes; other extensions re-encode, and
  // only GIF loses colours, so it is not compared pixel for pixel.
  const TCase cases[] = {
      {"same.jpg", TImageType::itJpeg, true, true},  {"upper.JPEG", TImageType::itJpeg, true, true},
      {"png.png", TImageType::itPng, false, true},   {"bmp.bmp", TImageType::itBmp, false, true},
      {"tiff.tif", TImageType::itTiff, false, true}, {"webp.webp", TImageType::itWebP, false, true},
      {"gif.gif", TImageType::itGif, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir / c.Name;
    page.Entry->SaveToFile(path);
    const auto bytes = testing::ReadFile(path);
    EXPECT_EQ(bytes == page.Bytes, c.StoredBytes);
    TBitmap32 back;
    // WebP is decoded through its own function here; DecodeImage is used for the rest.
    if (c.Written == TImageType::itWebP)
      DecodeWebP(back, bytes);
    else
      DecodeImage(back, bytes);
    EXPECT_EQ(back.Width(), 16);
    EXPECT_EQ(back.Height(), 8);
    if (c.Lossless) {
      EXPECT_TRUE(SamePixels(back, page.Pixels));
    }
  }
}

TEST(ImageStreamTest, SaveToFileFailsClearlyAndLeavesNothingPartial) {
  testing::TTempDir dir;
  TJpegPage page = MakeJpegPage();
  testing::WriteFile(dir / "kept.png", std::string("old"));
  std::filesystem::create_directory(dir / "folder.png");
  struct TCase {
    const char* Name;
    std::string Path;
  };
  const TCase cases[] = {
      {"unknown extension", dir / "page.txt"},
      {"no encoder for HEIF", dir / "page.heic"},
      {"no extension", dir / "page"},
      {"missing folder", dir / "none/page.png"},
      {"path under /proc", "/proc/self/page.png"},
      {"a folder of that name", dir / "folder.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      page.Entry->SaveToFile(c.Path);
      ADD_FAILURE() << "saved";
    } catch (const EBrivellError& e) {
      // Each failure must name the path it failed on.
      EXPECT_NE(std::string(e.what()).find(c.Path), std::string::npos) << e.what();
    }
  }
  // Nothing from the failed saves remains: the folder still holds just the two entries made
  // before.
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"folder.png", "kept.png"}));

  // A write that fails part way (the file size limit stands in for a full disk): the old
  // file stays and no temporary file is left.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(page.Entry->SaveToFile(dir / "kept.png"), EStreamError);
  // The limit is restored before anything else is written.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_EQ(testing::ReadFile(dir / "kept.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"folder.png", "kept.png"}));
}

TEST(ImageDynamicTest, OneFrameAndSourceStaysAlive) {
  testing::TFakeContext context;
  std::unique_ptr<TImageDynamic> page;
  {
    // The source goes out of scope here, so the page must keep it alive by its shared_ptr.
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
  // Page 2 is 6x2 and is turned right, so the only frame is 2x6; GetSize still reports the
  // unrotated 6x2.
  EXPECT_EQ(frames[0].Height(), 6);
  EXPECT_EQ(page->GetSize(), (TImageSize{6, 2}));
  testing::TTempDir dir;
  EXPECT_THROW(page->SaveToFile(dir / "p.xyz"), EBrivellError);
  // A refused extension leaves no file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "p.xyz"));
  page->SaveToFile(dir / "p.png");
  TBitmap32 saved;
  DecodeImage(saved, testing::ReadFile(dir / "p.png"));
  EXPECT_EQ(saved.Width(), 6);  // natural size, unrotated
  EXPECT_EQ(saved.Height(), 2);
}

}  // namespace
}  // namespace brivell
