/*
 * Checks that TRar5Archive loads comic pages from RAR 4 and RAR 5 archives, using archives built
 * by the test writer or taken from the data folder. Results land in a fake context that records
 * book entries, history rows, errors, warnings, progress, password prompts and scope depth. Load
 * builds an archive on a path and calls LoadPicturesStream with a volume number and an empty
 * handler, which sends failures to Context.Errors. The tests cover page order and indices,
 * progress, damaged and encrypted files, odd names, lying sizes, closing mid-load, many entries
 * and GetFirstImage.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <set>

#include "RarWriter.h"
#include "TestSupport.h"
#include "sources/RarArchive.h"

namespace brivell {
namespace {

using testing::TRarEntry;

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

struct TRarFixture : ::testing::Test {
  testing::TTempDir Dir;
  testing::TFakeContext Context;

  // Returns the written path so it can be passed straight to Load and to the expectations.
  std::string Write(int Version, const std::vector<TRarEntry>& Entries,
                    const std::string& Name = "book.cbr") {
    const std::string path = Dir / Name;
    testing::WriteRarFile(path, Version, Entries);
    return path;
  }
  // Volume is copied into each entry's FVolume, as the first test checks.
  void Load(const std::string& Path, int32_t Volume = 1) {
    TRar5Archive archive(Context, Path);
    // The empty handler makes failures go to Context.Errors; the error-handler test shows a given
    // handler receives them instead.
    archive.LoadPicturesStream(Volume, {});
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (const auto& e : Context.Book) out.push_back(e->FPath);
    return out;
  }
};

TEST_F(TRarFixture, StorageOrderIndicesAndBookOrder) {
  for (int version : {4, 5}) {
    Context.Book.clear();
    // Entries are stored in the order 10, notes, 2, 1; notes.txt is not an image and yields no
    // page.
    const std::string path = Write(version, {{"10.jpg", Bytes("ten")},
                                             {"notes.txt", Bytes("skip me")},
                                             {"2.jpg", Bytes("two")},
                                             {"1.jpg", Bytes("one")}});
    Load(path, 3);
    // The book is sorted naturally, so 1, 2, 10 comes out even though the storage order is
    // reversed.
    ASSERT_EQ(Paths(), (std::vector<std::string>{"1.jpg", "2.jpg", "10.jpg"})) << version;
    // FIndexInArchive counts only image entries in storage order: 10.jpg is 0, 2.jpg is 1 and
    // 1.jpg is 2, so notes.txt takes no index.
    const int32_t expectedIndex[] = {2, 1, 0};
    const char* expectedBytes[] = {"one", "two", "ten"};
    for (size_t i = 0; i < 3; ++i) {
      auto* entry = dynamic_cast<TImageStream*>(Context.Book[i].get());
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->FIndexInArchive, expectedIndex[i]) << version;
      EXPECT_EQ(entry->FVolume, 3);
      EXPECT_EQ(entry->FArchiveName, path);
      // Comics is not cleared between the two versions, so this ties each entry's id to the number
      // of history rows at that point.
      EXPECT_EQ(entry->FComicId, int32_t(Context.Comics.size()));
      EXPECT_EQ(entry->FPage, -1);
      EXPECT_EQ(entry->FRotate, TRotateOption::roNormal);
      EXPECT_EQ(entry->FImageType, TImageType::itJpeg);
      const auto data = entry->FStream.Bytes();
      EXPECT_EQ(std::string(data.begin(), data.end()), expectedBytes[i]) << version;
    }
    EXPECT_TRUE(Context.Errors.empty());
    // Every scope the loader opened on the context must be closed again, on success as well as on
    // failure.
    EXPECT_EQ(Context.ScopeDepth, 0);
  }
}

TEST_F(TRarFixture, ProgressGrowsAgainstFileSize) {
  std::vector<TRarEntry> entries;
  for (int i = 0; i < 8; ++i)
    entries.push_back(
        {"p" + std::to_string(i) + ".png", std::vector<uint8_t>(300'000, uint8_t(i))});
  const std::string path = Write(5, entries);
  Load(path);
  // Progress is measured in archive bytes, with one step per image; the last step is at least the
  // 8 × 300000 = 2400000 data bytes and at most the file size.
  EXPECT_EQ(Context.ProgressTotal, FileSizeOf(path));
  ASSERT_EQ(Context.ProgressSteps.size(), 8u);
  for (size_t i = 1; i < Context.ProgressSteps.size(); ++i)
    EXPECT_GT(Context.ProgressSteps[i], Context.ProgressSteps[i - 1]);
  EXPECT_LE(Context.ProgressSteps.back(), Context.ProgressTotal);
  EXPECT_GE(Context.ProgressSteps.back(), 8 * 300'000);
}

TEST_F(TRarFixture, FailuresReportTheFileAndAddNoPages) {
  const std::vector<TRarEntry> good = {{"1.jpg", Bytes("aaaaaaaaaaaaaaaaaaaaaaaa")},
                                       {"2.jpg", Bytes("bbbbbbbbbbbbbbbbbbbbbbbbbbbb")}};
  struct TCase {
    const char* Name;
    int Version;
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> Damage;
  };
  auto truncateInData = [](std::vector<uint8_t> b) {
    // Cuts the last 20 bytes off the written archive.
    b.resize(b.size() - 20);
    return b;
  };
  auto notRar = [](std::vector<uint8_t> b) {
    // Overwrites the first byte of the archive signature.
    b[0] = 'X';
    return b;
  };
  auto cutInHeader = [](std::vector<uint8_t> b) {
    // Keeps only the first 30 bytes, which for RAR 4 end inside the first file header.
    b.resize(30);
    return b;
  };
  const TCase cases[] = {
      {"rar4 truncated inside data", 4, truncateInData},
      {"rar5 truncated inside data", 5, truncateInData},
      {"not a rar", 5, notRar},
      {"rar4 cut inside the first file header", 4, cutInHeader},
  };
  for (const auto& c : cases) {
    Context.Book.clear();
    Context.Errors.clear();
    const std::string path = Dir / "bad.cbr";
    testing::WriteFile(path, c.Damage(testing::WriteRar(c.Version, good)));
    Load(path);
    EXPECT_TRUE(Context.Book.empty()) << c.Name;
    // Each damaged archive is reported once by its path, and no page survives from it.
    EXPECT_EQ(Context.Errors, std::vector<std::string>{path}) << c.Name;
    EXPECT_EQ(Context.ScopeDepth, 0) << c.Name;
  }
}

TEST_F(TRarFixture, ErrorHandlerReplacesTheErrorBox) {
  const std::string path = Dir / "missing.cbr";
  std::vector<std::string> handled;
  TRar5Archive archive(Context, path);
  // When a handler is given, it receives the failing path and Context.Errors stays empty.
  archive.LoadPicturesStream(1, [&](const std::string& p) { handled.push_back(p); });
  EXPECT_EQ(handled, std::vector<std::string>{path});
  EXPECT_TRUE(Context.Errors.empty());
  // The history row exists even though the file failed.
  EXPECT_EQ(Context.Comics, std::vector<std::string>{path});
}

TEST_F(TRarFixture, EncryptedArchivesAskOnceAndFail) {
  struct TCase {
    const char* Name;
    std::string Path;
    bool Answer;
  };
  const std::string written =
      Write(4, {{"1.jpg", Bytes("x"), false, true}, {"2.jpg", Bytes("y"), false, true}}, "enc.cbr");
  const TCase cases[] = {
      {"written rar4, password given", written, true},
      {"written rar4, prompt cancelled", written, false},
  };
  for (const auto& c : cases) {
    Context.Book.clear();
    Context.Errors.clear();
    Context.PasswordRequests = 0;
    // A null answer stands for a cancelled prompt; with or without a password, the load must fail
    // once and prompt at most once.
    Context.PasswordAnswer = c.Answer ? std::make_unique<std::string>("secret") : nullptr;
    Load(c.Path);
    EXPECT_TRUE(Context.Book.empty()) << c.Name;
    EXPECT_EQ(Context.Errors, std::vector<std::string>{c.Path}) << c.Name;
    EXPECT_LE(Context.PasswordRequests, 1) << c.Name;
  }
}

TEST_F(TRarFixture, RealArchivesWithoutImagesGiveNoPagesAndNoError) {
  // Non-image entries are skipped undecrypted, so encrypted text files need no password.
  for (const char* name : {"rar.rar", "rar5_compressed.rar", "rar5_solid.rar", "rar5_unicode.rar",
                           "rar4_encrypted.rar", "rar5_encrypted.rar"}) {
    Context.Errors.clear();
    // BRIVELL_RAR_DATA is joined directly to the name, so it must end with a separator.
    Load(std::string(BRIVELL_RAR_DATA) + name);
    EXPECT_TRUE(Context.Book.empty()) << name;
    EXPECT_TRUE(Context.Errors.empty()) << name;
  }
}

TEST_F(TRarFixture, FirstVolumeOfASetIsReadAlone) {
  // The entry continues in the next volume, which is never opened: the file fails cleanly.
  const std::string path = std::string(BRIVELL_RAR_DATA) + "rar_multivolume.part0001.rar";
  Load(path);
  EXPECT_TRUE(Context.Book.empty());
  // Either outcome is allowed here: one reported error or none.
  EXPECT_LE(Context.Errors.size(), 1u);
}

TEST_F(TRarFixture, OddNamesAreKeptAsNames) {
  // These names include parent steps, an absolute path, control characters, invalid UTF-8 and a
  // non-ASCII folder; all five must still become pages.
  const std::string names[] = {"../../escape.jpg", "/abs/page.png", "ctl\x01\ttab.jpg",
                               "bad\xFF\xFEutf.jpg",
                               "dir/\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8.png"};
  std::vector<TRarEntry> entries;
  for (const auto& n : names) entries.push_back({n, Bytes("data")});
  Load(Write(5, entries));
  ASSERT_EQ(Context.Book.size(), 5u);
  EXPECT_TRUE(Context.Errors.empty());
  std::set<std::string> got;
  for (const auto& e : Context.Book) got.insert(e->FPath);
  // Only the three printable names are checked verbatim; the others must only be present among the
  // five pages.
  for (const char* n :
       {"../../escape.jpg", "/abs/page.png", "dir/\xE3\x83\x9A\xE3\x83\xBC\xE3\x82\xB8.png"})
    EXPECT_TRUE(got.count(n)) << n;
}

TEST_F(TRarFixture, HugeClaimedSizeCostsOnlyTheRealBytes) {
  for (int version : {4, 5}) {
    Context.Book.clear();
    Context.Errors.clear();
    // The fifth field claims 100 << 30 bytes, which is 100 GiB, while only 4 real bytes are
    // stored.
    const std::string path =
        Write(version, {{"big.jpg", Bytes("tiny"), false, false, int64_t{100} << 30}});
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    Load(path);
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is a peak in kilobytes, so the load may raise it by at most 200 × 1024 KB, far
    // below the claimed size.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 200 * 1024) << version;  // kilobytes
    // The archive lies about the size: either the entry holds the real bytes or the file fails.
    if (!Context.Book.empty()) {
      auto* entry = dynamic_cast<TImageStream*>(Context.Book[0].get());
      EXPECT_LE(entry->FStream.Size(), 4);
    } else {
      EXPECT_EQ(Context.Errors.size(), 1u);
    }
  }
}

TEST_F(TRarFixture, ClosingStopsAfterTheCurrentEntryWithoutReport) {
  std::vector<TRarEntry> entries;
  for (int i = 0; i < 10; ++i) entries.push_back({std::to_string(i) + ".jpg", Bytes("x")});
  // The context signals closing after its third progress step; the loader then stops, keeps no
  // pages and reports no error.
  Context.CloseAfterSteps = 3;
  Load(Write(5, entries));
  EXPECT_TRUE(Context.Book.empty());
  EXPECT_TRUE(Context.Errors.empty());
  EXPECT_EQ(Context.ProgressSteps.size(), 3u);
}

TEST_F(TRarFixture, ManyEntries) {
  std::vector<TRarEntry> entries;
  for (int i = 0; i < 100'000; ++i)
    entries.push_back({"p" + std::to_string(i) + (i % 2 ? ".jpg" : ".txt"), Bytes("x")});
  Load(Write(5, entries));
  ASSERT_EQ(Context.Book.size(), 50'000u);
  EXPECT_EQ(Context.Book.front()->FPath, "p1.jpg");
  EXPECT_EQ(Context.Book.back()->FPath, "p99999.jpg");
}

TEST_F(TRarFixture, FirstImagePicksTheNaturallyFirstName) {
  const auto red = testing::MakePng(3, 2, 0xFF0000);
  const auto blue = testing::MakePng(5, 4, 0x0000FF);
  for (int version : {4, 5}) {
    // ComicInfo.xml is not an image, and Page01 (value 1) comes before Page2 and Page10, so the
    // red 3×2 image must be chosen.
    const std::string path = Write(version, {{"ComicInfo.xml", Bytes("<x/>")},
                                             {"Page10.png", blue},
                                             {"Page01.png", red},
                                             {"Page2.png", blue}});
    TRar5Archive archive(Context, path);
    TBitmap32 bitmap;
    ASSERT_TRUE(archive.GetFirstImage(bitmap, {})) << version;
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 2);
    // The decoded pixel carries a full alpha byte on top of the 0xFF0000 colour.
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFFFF0000u);
    // GetFirstImage adds nothing to the book.
    EXPECT_TRUE(Context.Book.empty());
    EXPECT_EQ(Context.ScopeDepth, 0);
  }
}

TEST_F(TRarFixture, FirstImageOfArchiveWithoutImagesOrUnreadable) {
  TBitmap32 bitmap;
  TRar5Archive none(Context, std::string(BRIVELL_RAR_DATA) + "rar.rar");
  // An archive without images gives false with no error, while a missing file gives false with one
  // warning and no error.
  EXPECT_FALSE(none.GetFirstImage(bitmap, {}));
  EXPECT_TRUE(Context.Errors.empty());
  TRar5Archive missing(Context, Dir / "missing.cbr");
  EXPECT_FALSE(missing.GetFirstImage(bitmap, {}));
  EXPECT_EQ(Context.Warnings, 1);
}

}  // namespace
}  // namespace brivell
