/*
 * Checks the page export helpers against case tables: the name proposed for saving a page, the
 * extension added for a save filter, the rectangle a page is fitted and centred into for printing,
 * the image indexes a print range selects, and the bitmap made for printing. Each case goes
 * through a free function and the result is compared with the expected value.
 */
#include "reader/PageExport.h"

#include <gtest/gtest.h>

#include "FakePage.h"

namespace brivell {
namespace {

TEST(PageExportTest, ProposedNameIsTheEntrysFileNameWithoutExtension) {
  // The cases expect a split at either slash kind, only the last extension dropped, and a name
  // starting with a dot kept whole.
  const std::pair<const char*, const char*> cases[] = {
      {"p007.jpg", "p007"},
      {"Chapter 1/p007.jpg", "p007"},
      {"Chapter 1\\p007.jpg", "p007"},
      {"/home/u/comics/Batman: Year One.cbz.png", "Batman: Year One.cbz"},
      {"pdf3.png", "pdf3"},
      {"noext", "noext"},
      {".hidden", ".hidden"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(ProposedSaveName(path), name) << path;
}

TEST(PageExportTest, ExtensionAppendedOnlyWithoutAnImageExtension) {
  struct TCase {
    const char* Name;
    int Filter;
    const char* Saved;
  };
  // Filters 1 to 8 add an extension, while 0 and 9 add nothing. A name that already ends in an
  // image extension, in either letter case, is kept, but page.txt still gets .bmp.
  const TCase cases[] = {
      {"/t/page", 1, "/t/page.png"},         {"/t/page", 2, "/t/page.jpg"},
      {"/t/page", 5, "/t/page.webp"},        {"/t/page", 6, "/t/page.tiff"},
      {"/t/page.JPG", 1, "/t/page.JPG"},     {"/t/page.gif", 4, "/t/page.gif"},
      {"/t/page.txt", 4, "/t/page.txt.bmp"}, {"/t/page", 0, "/t/page"},
      {"/t/page", 8, "/t/page.jxl"},         {"/t/page", 9, "/t/page"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WithSaveExtension(c.Name, c.Filter), c.Saved) << c.Name << " " << c.Filter;
  // The filter list follows the image type numbers.
  ASSERT_EQ(SaveFilters().size(), 8u);
  // Filter i gives the extension of image type i, so the caption of filter i sits at index i - 1:
  // PNG at 0, BMP at 3.
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(WithSaveExtension("x", i), "x" + SaveExtension(TImageType(i)));
  EXPECT_STREQ(SaveFilters()[0].Caption, "PNG Image");
  EXPECT_STREQ(SaveFilters()[3].Caption, "BMP Image");
}

TEST(PageExportTest, PrintTargetFitsAndCentres) {
  struct TCase {
    const char* Name;
    int W, H;
    TRect Printable;
    TRect Target;
  };
  // The page is scaled by the smaller ratio and centred. For example, 200 x 100 into 400 x 600
  // scales by 2 to 400 x 200, with its top at 20 + (600 - 200) / 2 = 220. Likewise 3 x 1 into 10 x
  // 10 scales by 10/3 and gives 9 x 3 at (0, 3).
  const TCase cases[] = {
      {"landscape page on portrait sheet", 200, 100, {10, 20, 410, 620}, {10, 220, 410, 420}},
      {"portrait page on portrait sheet", 100, 300, {0, 0, 400, 600}, {100, 0, 300, 600}},
      {"small page is enlarged", 10, 10, {0, 0, 100, 50}, {25, 0, 75, 50}},
      {"single-precision scale truncates", 3, 1, {0, 0, 10, 10}, {0, 3, 9, 6}},
      {"empty page", 0, 10, {0, 0, 100, 100}, {}},
      {"empty printable area", 10, 10, {5, 5, 5, 50}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintTargetRect(c.W, c.H, c.Printable), c.Target) << c.Name;
}

TEST(PageExportTest, ImagesOfAPrintJob) {
  using V = std::vector<int>;
  struct TCase {
    const char* Name;
    TPrintRange Range;
    int From, To, Current, Count;
    V Images;
  };
  // Indexes are zero-based and inclusive, and are clamped to 0..Count-1. All pages ignores From
  // and To; selection takes only the current index.
  const TCase cases[] = {
      {"all pages", TPrintRange::prAllPages, 3, 5, 2, 4, {0, 1, 2, 3}},
      {"selection is the current image", TPrintRange::prSelection, 0, 9, 6, 10, {6}},
      {"range from 0", TPrintRange::prPageRange, 3, 5, 0, 10, {3, 4, 5}},
      {"range clamped to the book", TPrintRange::prPageRange, -2, 20, 0, 3, {0, 1, 2}},
      {"reversed range", TPrintRange::prPageRange, 5, 3, 0, 10, {}},
      {"empty book", TPrintRange::prAllPages, 0, 0, -1, 0, {}},
      {"no current image", TPrintRange::prSelection, 0, 0, -1, 3, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PrintImageIndexes(c.Range, c.From, c.To, c.Current, c.Count), c.Images) << c.Name;
}

TEST(PageExportTest, PrintBitmapIsReducedWithTheResamplerButNeverEnlarged) {
  test::TFakePage page("p.png", 400, 200);
  const TResamplerChoice lanczos = SetRessampler(10);
  TBitmap32 out;
  // A 400 x 200 page in a 100 x 100 area gives a 100 x 50 bitmap with its top at 30. In a 4000 x
  // 4000 area the target is still fitted to 4000 x 2000, but the bitmap stays 400 x 200.
  EXPECT_EQ(PrintBitmap(page, lanczos, {5, 5, 105, 105}, out), (TRect{5, 30, 105, 80}));
  EXPECT_EQ(out.Width(), 100);
  EXPECT_EQ(out.Height(), 50);
  EXPECT_EQ(PrintBitmap(page, lanczos, {0, 0, 4000, 4000}, out), (TRect{0, 1000, 4000, 3000}));
  EXPECT_EQ(out.Width(), 400);
  EXPECT_EQ(out.Height(), 200);
}

}  // namespace
}  // namespace brivell
