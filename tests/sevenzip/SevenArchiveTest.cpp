// The 7-Zip sources on real books made by the real archivers.

#include <gtest/gtest.h>

#include "FakeContext.h"
#include "RarWriter.h"
#include "TestUtil.h"
#include "sources/FormatDetect.h"
#include "sources/SourceSelection.h"
#include "sources/sevenzip/SevenArchive.h"

namespace brivell::sevenzip::test {
namespace {

namespace fs = std::filesystem;

// Loads Path as volume 1 through format detection and the source table, as the driver does.
// Failures the source reports go to ctx.Errors (no handler) or to onerror.
void Load(TFakeContext& ctx, const std::string& Path, const TOnLoadingError& OnError = {}) {
  uint8_t code = DetectFormat(Path);
  auto source = CreateArchive(code, ctx, Path);
  // ASSERT_TRUE in a void helper only returns from Load, so the caller goes on with an empty book.
  ASSERT_TRUE(source) << "no source for " << Path;
  source->LoadPicturesStream(1, OnError);
  // A load that returns must leave every password scope it entered.
  EXPECT_EQ(ctx.ScopeDepth, 0);
}

// Pages 1, 2 and 10 with distinct bytes, written to files "<n>.png" in Folder.
std::map<std::string, std::vector<uint8_t>> WritePages(const fs::path& Folder,
                                                       size_t Size = 20000) {
  std::map<std::string, std::vector<uint8_t>> pages;
  // Written as 10, 2, 1 with the number as noise seed, so each page has its own bytes and the map
  // finds them by name.
  for (int n : {10, 2, 1}) {
    std::string name = std::to_string(n) + ".png";
    pages[name] = NoiseBytes(Size, uint32_t(n));
    WriteFile(Folder / name, pages[name]);
  }
  return pages;
}

TEST(SevenZipSources, ZipInStorageOrder10_2_1ExtractsInBookOrderAndShowsThePageEarly) {
  TTempDir dir;
  auto pages = WritePages(dir.Path());
  // Written directly so the storage order is exactly 10.png, 2.png, 1.png.
  WriteStoredZip(
      dir.Path() / "book.cbz",
      {{"10.png", pages["10.png"]}, {"2.png", pages["2.png"]}, {"1.png", pages["1.png"]}});
  TFakeContext ctx;
  Load(ctx, dir / "book.cbz");
  EXPECT_TRUE(ctx.Errors.empty());
  // Items 2 (1.png), 1 (2.png), 0 (10.png): book order, not storage order.
  EXPECT_EQ(ctx.AppendOrder, (std::vector<int32_t>{2, 1, 0}));
  // Shown once, when the first page's bytes were all there.
  EXPECT_EQ(ctx.EarlyPageBytes, (std::vector<int64_t>{20000}));
  // Whatever the append order, sorting yields 1, 2, 10: the numbers compare by value, not as text.
  EXPECT_EQ(ctx.SortedPaths(), (std::vector<std::string>{"1.png", "2.png", "10.png"}));
  for (size_t i = 0; i < 3; ++i) {
    // Each page keeps its own bytes, the outer file name, comic 7 from the fake's OpenComic,
    // volume 1 from Load and page -1.
    EXPECT_EQ(BytesOf(ctx.Page(i).FStream), pages[ctx.Page(i).FPath]);
    EXPECT_EQ(ctx.Page(i).FArchiveName, dir / "book.cbz");
    EXPECT_EQ(ctx.Page(i).FComicId, 7);
    EXPECT_EQ(ctx.Page(i).FVolume, 1);
    EXPECT_EQ(ctx.Page(i).FPage, -1);
  }
}

TEST(SevenZipSources, Solid7zExtractsInStorageOrderWithoutTheEarlyPage) {
  TTempDir dir;
  auto pages = WritePages(dir.Path());
  // -ms=on asks 7-Zip for a solid archive, the case where entries come out in storage order and no
  // page is shown early.
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -t7z -ms=on book.cb7 10.png 2.png 1.png"));
  TFakeContext ctx;
  Load(ctx, dir / "book.cb7");
  EXPECT_TRUE(ctx.Errors.empty());
  // 7-Zip stores 1, 10, 2: extraction follows the storage order.
  EXPECT_EQ(ctx.AppendOrder, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_TRUE(ctx.EarlyPageBytes.empty());
  EXPECT_EQ(ctx.SortedPaths(), (std::vector<std::string>{"1.png", "2.png", "10.png"}));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(BytesOf(ctx.Page(i).FStream), pages[ctx.Page(i).FPath]);
}

TEST(SevenZipSources, NoEarlyPageWhenEarlierVolumesFilledTheBook) {
  TTempDir dir;
  auto pages = WritePages(dir.Path());
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -tzip book.zip 1.png 2.png 10.png"));
  TFakeContext ctx;
  // Two entries stand for an earlier volume already in the book, so loading this zip as volume 2
  // must not show a page early and must append its three pages, 2 + 3 = 5.
  for (int i = 0; i < 2; ++i)
    ctx.Book.push_back(std::make_unique<TImageStream>("v1", "x.png", 1, TImageType::itPng, 1, i));
  auto source = CreateArchive(fcZip, ctx, dir / "book.zip");
  source->LoadPicturesStream(2, {});
  EXPECT_TRUE(ctx.EarlyPageBytes.empty());
  EXPECT_EQ(ctx.Book.size(), 5u);
  EXPECT_EQ(ctx.Book.back()->FVolume, 2);
}

// One archiver command and the image paths its book must list.
struct TBookCase {
  const char* Name;
  const char* Book;
  const char* Command;  // run in a folder with a/9.png, b/1.png, notes.txt, inner.zip
  std::vector<std::string> Paths;
};

TEST(SevenZipSources, EveryFormatGivesItsImagesInBookOrder) {
  const std::vector<std::string> ab = {"a/9.png", "b/1.png"};
  // notes.txt and inner.zip are not pages and the x.png inside inner.zip never appears; bzip2
  // keeps no file name, so its single image is not listed.
  const TBookCase cases[] = {
      {"zip", "book.cbz", "7z a -tzip book.cbz a b notes.txt inner.zip", ab},
      {"7z", "book.cb7", "7z a -t7z book.cb7 a b notes.txt inner.zip", ab},
      {"tar", "book.cbt", "7z a -ttar book.cbt a b notes.txt inner.zip", ab},
      {"cab", "book.cab", "gcab -c book.cab a/9.png b/1.png notes.txt inner.zip", ab},
      {"arj", "book.arj", "arj a book.arj a/9.png b/1.png notes.txt inner.zip", ab},
      {"cbt.gz", "book.cbt.gz", "7z a -ttar book.cbt a b notes.txt && gzip book.cbt", ab},
      {"tar.bz2", "book.tar.bz2", "7z a -ttar book.tar a b && bzip2 book.tar", ab},
      {"zip.gz named by content", "book.gz",
       "7z a -tzip book.zip a b && mv book.zip book && gzip book", ab},
      {"single image gz", "page.png.gz", "cp a/9.png page.png && gzip page.png", {"page.png"}},
      {"single image bz2 has no name", "page.png.bz2", "cp a/9.png page.png && bzip2 page.png", {}},
      {"no images", "text.zip", "7z a -tzip text.zip notes.txt inner.zip", {}},
  };
  for (const TBookCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    WriteFile(dir.Path() / "a/9.png", TinyPng(0x0000FF));
    WriteFile(dir.Path() / "b/1.png", TinyPng(0x00FF00));
    WriteFile(dir.Path() / "notes.txt", std::string("text"));
    WriteStoredZip(dir.Path() / "inner.zip", {{"x.png", TinyPng(1)}});
    // The commands run inside dir, so relative names like a/9.png are what the archives store.
    ASSERT_TRUE(RunIn(dir.Path(), c.Command));
    TFakeContext ctx;
    Load(ctx, dir / c.Book);
    EXPECT_TRUE(ctx.Errors.empty());
    // Sorting before comparing puts a/9.png before b/1.png, folder by folder.
    EXPECT_EQ(ctx.SortedPaths(), c.Paths);
    for (size_t i = 0; i < ctx.Book.size(); ++i) {
      auto& page = ctx.Page(i);
      EXPECT_EQ(page.FArchiveName, dir / c.Book);
      TBitmap32 bitmap;
      page.SaveToBitmap32Frame(bitmap, TExtractMode::emIdeal);
      // Each listed page must decode; these TinyPng images are one pixel wide.
      EXPECT_EQ(bitmap.Width(), 1);
    }
  }
}

TEST(SevenZipSources, LzhBook) {
  TTempDir dir;
  // The LZH book comes prepared from the test data, since no LZH archiver is run.
  fs::copy_file(std::string(BRIVELL_TEST_DATA) + "/lzh/book.lzh", dir.Path() / "book.lzh");
  TFakeContext ctx;
  Load(ctx, dir / "book.lzh");
  EXPECT_EQ(ctx.SortedPaths(), (std::vector<std::string>{"page1.png", "page2.png", "page10.png"}));
  TBitmap32 bitmap;
  ctx.Page(0).SaveToBitmap32Frame(bitmap, TExtractMode::emIdeal);
  // page1.png decodes to opaque red.
  EXPECT_EQ(bitmap.Pixel(0, 0), 0xFFFF0000u);
}

TEST(SevenZipSources, MultiVolume7zReadsEveryVolume) {
  TTempDir dir;
  auto pages = WritePages(dir.Path(), 30000);
  // -v20k splits into 20 KB volumes; three 30000-byte noise pages need at least four, checked by
  // the .004 file, and loading starts from .001.
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -t7z -v20k book.7z 10.png 2.png 1.png"));
  ASSERT_TRUE(fs::exists(dir.Path() / "book.7z.004"));
  TFakeContext ctx;
  Load(ctx, dir / "book.7z.001");
  EXPECT_TRUE(ctx.Errors.empty());
  ASSERT_EQ(ctx.SortedPaths(), (std::vector<std::string>{"1.png", "2.png", "10.png"}));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(BytesOf(ctx.Page(i).FStream), pages[ctx.Page(i).FPath]);
}

TEST(SevenZipSources, MultiVolume7zWithAMissingVolumeFails) {
  TTempDir dir;
  WritePages(dir.Path(), 30000);
  // With the third volume gone the load must fail exactly once, either as a reported error or as
  // an exception, which the catch turns into one entry.
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -t7z -v20k book.7z 10.png 2.png 1.png && rm book.7z.003"));
  TFakeContext ctx;
  try {
    Load(ctx, dir / "book.7z.001");
  } catch (const EBrivellError&) {
    ctx.Errors.push_back("raised");
  }
  EXPECT_EQ(ctx.Errors.size(), 1u);
}

TEST(SevenZipSources, RarPayloadGoesToTheRarSourceUnderTheOuterName) {
  TTempDir dir;
  // A RAR 5 book made by the test writer, then gzipped; fake.cbr.gz holds gzip around bytes that
  // start with "Rar!" but are not a RAR.
  brivell::testing::WriteRarFile(dir / "book.cbr", 5,
                                 {{"2.png", TinyPng(0x00FF00)}, {"1.png", TinyPng(0xFF0000)}});
  ASSERT_TRUE(RunIn(dir.Path(),
                    "gzip book.cbr && cp book.cbr.gz damaged.cbr.gz && "
                    "printf 'Rar!garbage' | gzip > fake.cbr.gz"));
  TFakeContext ctx;
  Load(ctx, dir / "book.cbr.gz");
  EXPECT_TRUE(ctx.Errors.empty());
  EXPECT_EQ(ctx.SortedPaths(), (std::vector<std::string>{"1.png", "2.png"}));
  for (size_t i = 0; i < 2; ++i) {
    // Pages come from the RAR source yet carry the outer .gz name and the comic id of the outer
    // context.
    EXPECT_EQ(ctx.Page(i).FArchiveName, dir / "book.cbr.gz");
    EXPECT_EQ(ctx.Page(i).FComicId, 7);
  }
  TBitmap32 bitmap;
  TFakeContext preview;
  // A fresh context previews through the gz source; red means 1.png, first in book order though
  // written second.
  EXPECT_TRUE(CreateArchive(fcGz, preview, dir / "book.cbr.gz")->GetFirstImage(bitmap, {}));
  EXPECT_EQ(bitmap.Pixel(0, 0), 0xFFFF0000u);

  // A RAR payload that cannot be read is reported under the outer name.
  TFakeContext bad;
  std::vector<std::string> failed;
  // The handler receives the outer name, not a name for the RAR inside.
  Load(bad, dir / "fake.cbr.gz", [&](const std::string& p) { failed.push_back(p); });
  EXPECT_EQ(failed, (std::vector<std::string>{dir / "fake.cbr.gz"}));
}

// --- passwords -------------------------------------------------------------------------

TEST(SevenZipSources, EncryptedZipWithManyImagesAsksOnce) {
  // Both zip ciphers: twelve encrypted pages must cost a single password request.
  for (const char* method : {"ZipCrypto", "AES256"}) {
    SCOPED_TRACE(method);
    TTempDir dir;
    std::string names;
    for (int i = 1; i <= 12; ++i) {
      WriteFile(dir.Path() / (std::to_string(i) + ".png"), TinyPng(uint32_t(i)));
      names += " " + std::to_string(i) + ".png";
    }
    // -mem= picks the zip encryption method and -ppw the password.
    ASSERT_TRUE(
        RunIn(dir.Path(), std::string("7z a -tzip -mem=") + method + " -ppw book.cbz" + names));
    TFakeContext ctx;
    ctx.PasswordAnswer = "pw";
    Load(ctx, dir / "book.cbz");
    EXPECT_EQ(ctx.PasswordRequests, 1);
    ASSERT_EQ(ctx.Book.size(), 12u);
    // Called only to sort Book, so Page(11) is 12.png, whose TinyPng(12) colour reads as
    // 0xFF00000C with full alpha.
    ctx.SortedPaths();
    TBitmap32 bitmap;
    ctx.Page(11).SaveToBitmap32Frame(bitmap, TExtractMode::emIdeal);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFF00000Cu);
  }
}

TEST(SevenZipSources, Encrypted7zFollowsThePasswordFailurePaths) {
  // Pages, Reported and Decodable describe the book after one load with Answer as the password, or
  // none for a refusal.
  struct TCase {
    const char* Name;
    const char* Switch;
    std::optional<std::string> Answer;
    size_t Pages;    // entries in the book afterwards
    bool Reported;   // the file is reported as failed
    bool Decodable;  // the pages decode
  };
  // Every case asks once; only the right password leaves three decodable pages, and every other
  // answer reports the book through the handler.
  const TCase cases[] = {
      {"headers, right password", "-mhe=on", "pw", 3, false, true},
      {"headers, refused", "-mhe=on", std::nullopt, 0, true, false},
      {"headers, wrong password", "-mhe=on", "nope", 0, true, false},
      {"data only, right password", "-mhe=off", "pw", 3, false, true},
      // The 7z handler never asks for the items of a block it cannot decrypt.
      {"data only, refused", "-mhe=off", std::nullopt, 0, true, false},
      {"data only, wrong password", "-mhe=off", "nope", 0, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    // All three pages use TinyPng(1): only whether they decode is checked, not which page is
    // which.
    for (int i = 1; i <= 3; ++i) WriteFile(dir.Path() / (std::to_string(i) + ".png"), TinyPng(1));
    ASSERT_TRUE(RunIn(dir.Path(),
                      std::string("7z a -t7z -ppw ") + c.Switch + " book.cb7 1.png 2.png 3.png"));
    TFakeContext ctx;
    ctx.PasswordAnswer = c.Answer;
    std::vector<std::string> failed;
    Load(ctx, dir / "book.cb7", [&](const std::string& p) { failed.push_back(p); });
    EXPECT_EQ(ctx.PasswordRequests, 1);
    EXPECT_EQ(ctx.Book.size(), c.Pages);
    EXPECT_EQ(failed.size(), c.Reported ? 1u : 0u);
    EXPECT_TRUE(ctx.Errors.empty());  // a handler was given: no error box
    for (size_t i = 0; i < ctx.Book.size(); ++i) {
      TBitmap32 bitmap;
      if (c.Decodable)
        EXPECT_NO_THROW(ctx.Page(i).SaveToBitmap32Frame(bitmap, TExtractMode::emIdeal));
      else
        EXPECT_THROW(ctx.Page(i).SaveToBitmap32Frame(bitmap, TExtractMode::emIdeal), EBrivellError);
    }
  }
}

// --- closing and failures ---------------------------------------------------------------

TEST(SevenZipSources, ClosingDuringExtractionStopsWithoutAnError) {
  TTempDir dir;
  std::string names;
  for (int i = 1; i <= 20; ++i) {
    WriteFile(dir.Path() / (std::to_string(i) + ".png"), NoiseBytes(10000, uint32_t(i)));
    names += " " + std::to_string(i) + ".png";
  }
  for (const char* type : {"zip", "7z"}) {
    SCOPED_TRACE(type);
    std::string book = std::string("book.") + type;
    ASSERT_TRUE(RunIn(dir.Path(), std::string("7z a -t") + type + " " + book + names));
    TFakeContext ctx;
    // The fake raises closing as the third page arrives, so both formats must stop at exactly
    // three pages, with no exception and no error.
    ctx.CloseAfterAppends = 3;
    EXPECT_NO_THROW(Load(ctx, dir / book));
    EXPECT_TRUE(ctx.Errors.empty());
    EXPECT_EQ(ctx.Book.size(), 3u);
  }
}

TEST(SevenZipSources, FakeAndDamagedFilesAreReportedOnce) {
  TTempDir dir;
  // JPEG bytes in a .cbz, a three-byte file, files that begin like a 7z or cab and files of
  // filler: each must give one error and no pages.
  WriteFile(dir.Path() / "jpeg.cbz", std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3});
  WriteFile(dir.Path() / "x.cbz", std::string("abc"));
  WriteFile(dir.Path() / "fake.cb7", "7z" + std::string(100, 'x'));
  WriteFile(dir.Path() / "fake.cbt", std::string(600, 'x'));
  WriteFile(dir.Path() / "fake.cab", "MSCF" + std::string(100, '\0'));
  WriteFile(dir.Path() / "fake.arj", std::string(100, 'x'));
  WriteFile(dir.Path() / "fake.lzh", std::string(100, 'x'));
  WriteFile(dir.Path() / "fake.gz", std::string(100, 'x'));
  WriteFile(dir.Path() / "fake.bz2", std::string(100, 'x'));
  for (const char* name : {"jpeg.cbz", "x.cbz", "fake.cb7", "fake.cbt", "fake.cab", "fake.arj",
                           "fake.lzh", "fake.gz", "fake.bz2"}) {
    SCOPED_TRACE(name);
    TFakeContext ctx;
    Load(ctx, dir / name);
    EXPECT_EQ(ctx.Errors, (std::vector<std::string>{dir / name}));
    EXPECT_TRUE(ctx.Book.empty());
  }
}

TEST(SevenZipSources, TruncatedAndDamagedBooksFailWithoutCrashing) {
  const char* commands[] = {"7z a -tzip b.cbz p.png q.png",
                            "7z a -t7z b.cb7 p.png q.png",
                            "7z a -ttar b.cbt p.png q.png",
                            "gcab -c -z b.cab p.png q.png",
                            "arj a b.arj p.png q.png",
                            "7z a -ttar b.cbt p.png q.png && gzip -c b.cbt > b.cbt.gz && rm b.cbt",
                            "7z a -ttar b.tar p.png q.png && bzip2 b.tar"};
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    TTempDir dir;
    WriteFile(dir.Path() / "p.png", NoiseBytes(150000, 1));
    WriteFile(dir.Path() / "q.png", NoiseBytes(150000, 2));
    ASSERT_TRUE(RunIn(dir.Path(), command));
    fs::path book;
    for (const auto& e : fs::directory_iterator(dir.Path()))
      if (e.path().filename().string().rfind("b.", 0) == 0) book = e.path();
    auto good = ReadFile(book);
    // Three broken copies: the first half, all but the last 20 bytes, and 100 bytes flipped with
    // 0xA5 from a third of the way in.
    std::vector<std::vector<uint8_t>> variants = {
        {good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)},
        {good.begin(), good.end() - 20}};
    auto damaged = good;
    for (size_t i = good.size() / 3; i < good.size() / 3 + 100; ++i) damaged[i] ^= 0xA5;
    variants.push_back(damaged);
    for (const auto& bytes : variants) {
      WriteFile(book, bytes);
      TFakeContext ctx;
      try {
        Load(ctx, book.string());
      } catch (const EBrivellError&) {
      }
      // Failing by a reported error or by EBrivellError is allowed; the book must just never hold
      // more than the two stored pages.
      EXPECT_LE(ctx.Book.size(), 2u);
    }
  }
}

TEST(SevenZipSources, MissingLibraryFailsTheFileAndTheNextLoadWorks) {
  TTempDir dir;
  WritePages(dir.Path());
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -tzip book.cbz 1.png"));
  // A library that cannot be found must throw E7zError naming the path and add no pages.
  SetSevenZipLibraryName("/nonexistent/7z.so");
  TFakeContext ctx;
  try {
    Load(ctx, dir / "book.cbz");
    ADD_FAILURE() << "the load must fail";
  } catch (const E7zError& e) {
    EXPECT_STREQ(e.what(), "Error loading library /nonexistent/7z.so");
  }
  EXPECT_TRUE(ctx.Book.empty());
  SetSevenZipLibraryName(k7zLibraryName);
  // With the real library restored, the same context loads the book, so the failure left nothing
  // behind.
  Load(ctx, dir / "book.cbz");
  EXPECT_EQ(ctx.Book.size(), 1u);
}

TEST(SevenZipSources, EntryDeclaringAnAbsurdSizeCostsNothingUpFront) {
  TTempDir dir;
  // 1.png declares 0xC0000000 bytes, about 3 GiB; its page must hold at most 1000 bytes, so the
  // declared size is not reserved ahead of the data.
  WriteStoredZip(dir.Path() / "big.cbz",
                 {{"1.png", TinyPng(5), int64_t(0xC0000000)}, {"2.png", TinyPng(6)}});
  TFakeContext ctx;
  try {
    Load(ctx, dir / "big.cbz");
  } catch (const EBrivellError&) {
  }
  ASSERT_GE(ctx.Book.size(), 1u);
  EXPECT_LE(ctx.Page(0).FStream.Size(), 1000);
}

TEST(SevenZipSources, ZipBombStopsAtTheExpansionBudgetAndTheFailedPageKeepsNoBytes) {
  // Two pages of 600 MiB of zeros deflate to about a megabyte: together they pass the
  // 1 GiB a small file may expand to, so the second page fails part-way.
  TTempDir dir;
  // -si reads each page from stdin under the given name, and the second run adds to the same book.
  ASSERT_TRUE(RunIn(dir.Path(),
                    "head -c 629145600 /dev/zero | 7z a -tzip -mx1 -si1.png book.cbz && "
                    "head -c 629145600 /dev/zero | 7z a -tzip -mx1 -si2.png book.cbz"));
  TFakeContext ctx;
  try {
    Load(ctx, dir / "book.cbz");
    ADD_FAILURE() << "the book must fail";
  } catch (const E7zEntryTooLarge& e) {
    EXPECT_STREQ(e.what(), kErrArchiveTooLarge);
  }
  // The first 629145600-byte (600 MiB) page is kept whole; the second, cut off at the budget, is
  // left with no bytes.
  ASSERT_EQ(ctx.Book.size(), 2u);
  EXPECT_EQ(ctx.Page(0).FStream.Size(), 629145600);
  EXPECT_EQ(ctx.Page(1).FStream.Size(), 0);
}

TEST(SevenZipSources, GzBombFailsWithBoundedMemory) {
  // 33 gzip members of 64 MiB of zeros: a 2 MB file whose payload would be 2.1 GiB.
  TTempDir dir;
  // gzip reads concatenated members as one stream, so the 33 copies of m decompress end to end;
  // the source must throw E7zEntryTooLarge and add no page.
  ASSERT_TRUE(RunIn(dir.Path(),
                    "head -c 67108864 /dev/zero | gzip -1 > m && "
                    "for i in $(seq 33); do cat m; done > book.cbt.gz"));
  TFakeContext ctx;
  EXPECT_THROW(Load(ctx, dir / "book.cbt.gz"), E7zEntryTooLarge);
  EXPECT_TRUE(ctx.Book.empty());
}

// --- first image --------------------------------------------------------------------------

TEST(SevenZipSources, GetFirstImageDecodesTheFirstPageInBookOrder) {
  TTempDir dir;
  WriteStoredZip(
      dir.Path() / "book.cbz",
      {{"10.png", TinyPng(0x0000FF)}, {"2.png", TinyPng(0x00FF00)}, {"1.png", TinyPng(0xFF0000)}});
  ASSERT_TRUE(RunIn(dir.Path(),
                    "cp book.cbz copy.zip && mkdir x && cd x && 7z x ../copy.zip && "
                    "7z a -t7z ../book.cb7 10.png 2.png 1.png"));
  for (const char* name : {"book.cbz", "book.cb7"}) {
    SCOPED_TRACE(name);
    TFakeContext ctx;
    // Preview straight from the source: book.cb7 is rebuilt from the zip's extracted pages so both
    // store 10, 2, 1, and the first image must be red 1.png with no page appended and every scope
    // left.
    auto source = CreateArchive(DetectFormat(dir / name), ctx, dir / name);
    TBitmap32 bitmap;
    EXPECT_TRUE(source->GetFirstImage(bitmap, {}));
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_TRUE(ctx.Book.empty());
    EXPECT_EQ(ctx.ScopeDepth, 0);
  }
  // A file that cannot be opened is a warning.
  WriteFile(dir.Path() / "bad.cbz", std::string("PKxxxx"));
  // "PKxxxx" is not a readable zip; previewing it gives false and one warning.
  TFakeContext ctx;
  TBitmap32 bitmap;
  EXPECT_FALSE(CreateArchive(fcZip, ctx, dir / "bad.cbz")->GetFirstImage(bitmap, {}));
  EXPECT_EQ(ctx.Warnings, 1);
}

}  // namespace
}  // namespace brivell::sevenzip::test
