/*
 * Checks the archive factory keyed by format code and the preview loader built on it.
 * CreateArchive returns a source only for codes with a registered class. RegisterArchiveClass
 * overwrites one slot and ResetArchiveClasses restores the defaults. LoadPreviewImage must leave
 * the context balanced whether it succeeds, finds nothing or throws.
 */
#include <gtest/gtest.h>

#include "RarWriter.h"
#include "TestSupport.h"
#include "sources/FormatDetect.h"
#include "sources/RarArchive.h"
#include "sources/SourceSelection.h"

namespace brivell {
namespace {

TEST(SourceSelectionTest, RarCodeMakesTheRarSourceAndRegistrationReplacesSlots) {
  testing::TFakeContext context;
  // Only the RAR code has a default class. PDF, 0 and 11 all give nullptr.
  EXPECT_NE(dynamic_cast<TRar5Archive*>(CreateArchive(fcRar, context, "/x.cbr").get()), nullptr);
  EXPECT_EQ(CreateArchive(fcPdf, context, "/x.pdf"), nullptr);
  EXPECT_EQ(CreateArchive(0, context, "/x"), nullptr);
  EXPECT_EQ(CreateArchive(11, context, "/x"), nullptr);
  int made = 0;
  // Registering replaces the PDF slot. The factory runs once for each CreateArchive call, so made
  // counts the calls.
  RegisterArchiveClass(
      fcPdf, [&](uint8_t, ILoadContext& c, const std::string& f) -> std::shared_ptr<TArchive> {
        ++made;
        return std::make_shared<TRar5Archive>(c, f);
      });
  EXPECT_NE(CreateArchive(fcPdf, context, "/x.pdf"), nullptr);
  EXPECT_EQ(made, 1);
  ResetArchiveClasses();
  EXPECT_EQ(CreateArchive(fcPdf, context, "/x.pdf"), nullptr);
}

TEST(LoadPreviewImageTest, LooseImagesArchivesAndFolders) {
  testing::TTempDir dir;
  testing::WriteFile(dir / "p.png", testing::MakePng(3, 5, 0x00FF00));
  // ComicInfo.xml comes first, so the preview must skip entries that are not images and decode
  // Page01.png.
  testing::WriteRarFile(
      dir / "b.cbr", 5,
      {{"ComicInfo.xml", {'x'}}, {"Page01.png", testing::MakePng(2, 2, 0xFF0000)}});
  struct TCase {
    const char* Name;
    std::string Path;
    int32_t Width;
    TColor32 Pixel;
  };
  const TCase cases[] = {
      {"loose png unrotated", dir / "p.png", 3, 0xFF00FF00u},
      {"rar first image", dir / "b.cbr", 2, 0xFFFF0000u},
      {"folder shows nothing", dir.Path(), 0, 0},
      {"unknown file shows nothing", dir / "p.png.txt", 0, 0},
  };
  // Written after the table but before the loop, so the unknown-extension case finds a real file
  // and still yields an empty bitmap.
  testing::WriteFile(dir / "p.png.txt", "text");
  for (const auto& c : cases) {
    testing::TFakeContext context;
    TBitmap32 bitmap;
    LoadPreviewImage(bitmap, c.Path, {}, context);
    EXPECT_EQ(bitmap.Width(), c.Width) << c.Name;
    if (c.Width) {
      EXPECT_EQ(bitmap.Pixel(0, 0), c.Pixel) << c.Name;
    }
    // Each load leaves the password scope depth at zero and hides progress exactly once.
    EXPECT_EQ(context.ScopeDepth, 0) << c.Name;
    EXPECT_EQ(context.ProgressHidden, 1) << c.Name;
  }
}

// The throw still passes through scope exit and progress hiding, so both counters match the
// success case.
TEST(LoadPreviewImageTest, ErrorsGoToTheCallerWithScopeLeft) {
  testing::TFakeContext context;
  TBitmap32 bitmap;
  EXPECT_THROW(LoadPreviewImage(bitmap, "/nonexistent/x.png", {}, context), EBrivellError);
  EXPECT_EQ(context.ScopeDepth, 0);
  EXPECT_EQ(context.ProgressHidden, 1);
}

}  // namespace
}  // namespace brivell
