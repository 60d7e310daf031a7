// The binding against the real 7-Zip library and archives made by the real archivers.

#include <gtest/gtest.h>

#include <map>

#include "TestUtil.h"
#include "sources/sevenzip/SevenZip.h"

namespace brivell::sevenzip::test {
namespace {

namespace fs = std::filesystem;

// Format codes passed to ClassIdOfFormat; UnknownFormatCodeHasNoHandler uses 10, which is none of
// these.
constexpr int kZip = 2, k7z = 3, kTar = 4, kCab = 5, kArj = 6, kLzh = 7, kGz = 8, kBz2 = 9;

// Extraction targets by item index, handed out by ExtractItems.
struct TTargets {
  // A std::map so each index gets its own stream, made on first request; addresses of map elements
  // stay valid as later ones are added.
  std::map<uint32_t, TMemoryStream> Streams;
  std::vector<uint32_t> Order;
  // Records the order of requests and hands back the stream for index; returning 0 lets extraction
  // go on.
  static int32_t Get(void* sender, uint32_t index, TStream*& out) {
    auto self = static_cast<TTargets*>(sender);
    self->Order.push_back(index);
    out = &self->Streams[index];
    return 0;
  }
};

// The files every multi-entry fixture holds: two pages in folders and one text file.
struct TBookFiles {
  // Archive paths with forward slashes mapped to their bytes; the tests compare the paths the
  // handler reports with these keys.
  std::map<std::string, std::vector<uint8_t>> Files = {
      {"a/9.png", TinyPng(0x112233)},
      {"b/1.png", TinyPng(0x445566)},
      {"notes.txt", {'h', 'i', '\n'}},
  };
  void WriteTo(const fs::path& folder) const {
    for (const auto& [name, bytes] : Files) WriteFile(folder / name, bytes);
  }
};

struct TFormatCase {
  const char* Name;
  int Code;
  const char* Archive;
  // 7z is given the folders a and b, while gcab and arj are given the file paths.
  const char* Command;  // run in the folder holding the book files
};

const TFormatCase kFormats[] = {
    {"zip", kZip, "book.zip", "7z a -tzip book.zip a b notes.txt"},
    {"7z", k7z, "book.7z", "7z a -t7z book.7z a b notes.txt"},
    {"tar", kTar, "book.tar", "7z a -ttar book.tar a b notes.txt"},
    {"cab", kCab, "book.cab", "gcab -c book.cab a/9.png b/1.png notes.txt"},
    {"arj", kArj, "book.arj", "arj a book.arj a/9.png b/1.png notes.txt"},
};

// Lists an opened handler: file paths (folders left out) by index.
std::map<uint32_t, std::string> ListFiles(T7zInArchive& arc) {
  // Indexes come from the handler, so gaps left by folder entries stay in the map.
  std::map<uint32_t, std::string> r;
  uint32_t n = arc.NumberOfItems();
  for (uint32_t i = 0; i < n; ++i)
    if (!arc.ItemIsFolder(i)) r[i] = arc.ItemPath(i);
  return r;
}

TEST(SevenZipBinding, EveryFormatListsAndExtractsTheStoredBytes) {
  // Per format: an external tool makes the archive, and the binding opens it, lists three files
  // and extracts them all in one call.
  for (const TFormatCase& c : kFormats) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    TBookFiles book;
    book.WriteTo(dir.Path());
    ASSERT_TRUE(RunIn(dir.Path(), c.Command));

    auto arc = CreateInArchive(ClassIdOfFormat(c.Code), k7zLibraryName);
    arc->OpenFile(dir / c.Archive);
    auto files = ListFiles(*arc);
    ASSERT_EQ(files.size(), 3u);

    std::vector<uint32_t> indices;
    for (const auto& [index, path] : files) indices.push_back(index);
    TTargets targets;
    arc->ExtractItems(indices.data(), uint32_t(indices.size()), false, &targets, TTargets::Get);
    // The library must ask for targets in the ascending order the indices were given in.
    EXPECT_EQ(targets.Order, indices);
    for (const auto& [index, path] : files) {
      ASSERT_TRUE(book.Files.count(path)) << path;
      EXPECT_EQ(BytesOf(targets.Streams[index]), book.Files[path]) << path;
    }
    arc->Close();
  }
}

TEST(SevenZipBinding, FoldersAreReportedAsFolders) {
  TTempDir dir;
  TBookFiles().WriteTo(dir.Path());
  // 7z stores the two folders as entries of their own, which is what ItemIsFolder must report.
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -t7z book.7z a b notes.txt"));
  auto arc = CreateInArchive(ClassIdOfFormat(k7z), k7zLibraryName);
  arc->OpenFile(dir / "book.7z");
  std::vector<std::string> folders;
  for (uint32_t i = 0; i < arc->NumberOfItems(); ++i)
    if (arc->ItemIsFolder(i)) folders.push_back(arc->ItemPath(i));
  EXPECT_EQ(folders, (std::vector<std::string>{"a", "b"}));
}

TEST(SevenZipBinding, LzhArchiveInStorageOrder) {
  // A prepared archive from the test data. Items come in storage order, not sorted: page10.png
  // first, page1.png last. Item 2 is the 11-byte text.
  auto arc = CreateInArchive(ClassIdOfFormat(kLzh), k7zLibraryName);
  arc->OpenFile(std::string(BRIVELL_TEST_DATA) + "/lzh/book.lzh");
  ASSERT_EQ(arc->NumberOfItems(), 4u);
  EXPECT_EQ(arc->ItemPath(0), "page10.png");
  EXPECT_EQ(arc->ItemPath(3), "page1.png");
  EXPECT_EQ(arc->ItemSize(2), 11);
  TMemoryStream text;
  arc->ExtractItem(2, text, false);
  auto bytes = BytesOf(text);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "not a page\n");
}

TEST(SevenZipBinding, SingleFileCompressorsGiveOnePayload) {
  struct TCase {
    const char* Name;
    int Code;
    const char* Command;
    const char* Archive;
    const char* ItemPath;  // as the handler reports it
  };
  // The reported path depends on the format and tool: both gzip cases give page.png, bzip2 gives
  // an empty path.
  const TCase cases[] = {
      {"gzip by 7z", kGz, "7z a -tgzip page.png.gz page.png", "page.png.gz", "page.png"},
      {"gzip by gzip", kGz, "gzip -k page.png", "page.png.gz", "page.png"},
      {"bzip2", kBz2, "bzip2 -k page.png", "page.png.bz2", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    // 300000 noise bytes from seed 7.
    auto page = NoiseBytes(300000, 7);
    WriteFile(dir.Path() / "page.png", page);
    ASSERT_TRUE(RunIn(dir.Path(), c.Command));
    auto arc = CreateInArchive(ClassIdOfFormat(c.Code), k7zLibraryName);
    arc->OpenFile(dir / c.Archive);
    ASSERT_EQ(arc->NumberOfItems(), 1u);
    EXPECT_EQ(arc->ItemPath(0), c.ItemPath);
    EXPECT_FALSE(arc->ItemIsFolder(0));
    TMemoryStream out;
    arc->ExtractItem(0, out, false);
    EXPECT_EQ(BytesOf(out), page);
  }
}

TEST(SevenZipBinding, ItemSizesReadWhicheverWidthTheHandlerUses) {
  TTempDir dir;
  WriteFile(dir.Path() / "big.bin", NoiseBytes(70000, 1));
  WriteFile(dir.Path() / "empty.bin", std::vector<uint8_t>{});
  ASSERT_TRUE(
      RunIn(dir.Path(), "7z a -tzip s.zip big.bin empty.bin && 7z a -t7z s.7z big.bin empty.bin"));
  for (const char* name : {"s.zip", "s.7z"}) {
    SCOPED_TRACE(name);
    // name[2] is 'z' for s.zip and '7' for s.7z, which picks the handler.
    auto arc = CreateInArchive(ClassIdOfFormat(name[2] == 'z' ? kZip : k7z), k7zLibraryName);
    arc->OpenFile(dir / name);
    std::map<std::string, int64_t> sizes;
    for (uint32_t i = 0; i < arc->NumberOfItems(); ++i) sizes[arc->ItemPath(i)] = arc->ItemSize(i);
    EXPECT_EQ(sizes["big.bin"], 70000);
    // The empty file must read as 0, not fail.
    EXPECT_EQ(sizes["empty.bin"], 0);
  }
}

// --- passwords -------------------------------------------------------------------------

struct TPasswordAsker {
  int Calls = 0;
  std::string Answer;
  bool Refuse = false;
  // Counts every call. When Refuse is set it returns 1 without touching password; otherwise it
  // writes Answer and returns 0.
  static int32_t Ask(void* sender, std::string& password) {
    auto self = static_cast<TPasswordAsker*>(sender);
    ++self->Calls;
    if (self->Refuse) return 1;
    password = self->Answer;
    return 0;
  }
};

struct TEncryptedCase {
  const char* Name;
  int Code;
  const char* Switches;
  bool EncryptedHeaders;
};

// With -mhe=on even the listing is encrypted, so the password is needed at open; in the other
// cases it is first needed at extraction.
const TEncryptedCase kEncrypted[] = {
    {"zip ZipCrypto", kZip, "-tzip -mem=ZipCrypto", false},
    {"zip AES", kZip, "-tzip -mem=AES256", false},
    {"7z AES", k7z, "-t7z -mhe=off", false},
    {"7z AES, encrypted headers", k7z, "-t7z -mhe=on", true},
};

// Makes book.arc with six encrypted pages p0.png ... p5.png under password "s3cret".
std::vector<std::vector<uint8_t>> MakeEncrypted(const TTempDir& dir, const TEncryptedCase& c) {
  // Page i holds 5000+i noise bytes from seed i. EXPECT_TRUE is used because gtest's ASSERT cannot
  // be used in a function that returns a value.
  std::vector<std::vector<uint8_t>> pages;
  std::string names;
  for (int i = 0; i < 6; ++i) {
    pages.push_back(NoiseBytes(5000 + i, uint32_t(i)));
    WriteFile(dir.Path() / ("p" + std::to_string(i) + ".png"), pages.back());
    names += " p" + std::to_string(i) + ".png";
  }
  EXPECT_TRUE(RunIn(dir.Path(), std::string("7z a ") + c.Switches + " -ps3cret book.arc" + names));
  return pages;
}

TEST(SevenZipBinding, RightPasswordIsAskedOnceForAllItems) {
  for (const TEncryptedCase& c : kEncrypted) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    auto pages = MakeEncrypted(dir, c);
    // Aggregate order: Calls 0, Answer "s3cret", Refuse false.
    TPasswordAsker asker{0, "s3cret"};
    auto arc = CreateInArchive(ClassIdOfFormat(c.Code), k7zLibraryName);
    arc->SetPasswordCallback(&asker, TPasswordAsker::Ask);
    arc->OpenFile(dir / "book.arc");
    // The password is asked at open only when the headers are encrypted.
    EXPECT_EQ(asker.Calls, c.EncryptedHeaders ? 1 : 0);
    auto files = ListFiles(*arc);
    ASSERT_EQ(files.size(), 6u);
    std::vector<uint32_t> indices;
    for (const auto& f : files) indices.push_back(f.first);
    TTargets targets;
    arc->ExtractItems(indices.data(), uint32_t(indices.size()), false, &targets, TTargets::Get);
    // One answer serves all six items; it is never asked again per item.
    EXPECT_EQ(asker.Calls, 1);
    for (const auto& [index, path] : files)
      EXPECT_EQ(BytesOf(targets.Streams[index]), pages[size_t(path[1] - '0')]) << path;
    // Close forgets the password: the next open asks again.
    arc->Close();
    // The reopened archive must ask again, so the count reaches 2.
    arc->OpenFile(dir / "book.arc");
    TMemoryStream one;
    arc->ExtractItem(indices[0], one, false);
    EXPECT_EQ(asker.Calls, 2);
  }
}

TEST(SevenZipBinding, RefusedPasswordFailsOpenOrExtraction) {
  for (const TEncryptedCase& c : kEncrypted) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    MakeEncrypted(dir, c);
    // Refuse set: every ask returns 1.
    TPasswordAsker asker{0, "", true};
    auto arc = CreateInArchive(ClassIdOfFormat(c.Code), k7zLibraryName);
    arc->SetPasswordCallback(&asker, TPasswordAsker::Ask);
    if (c.EncryptedHeaders) {
      EXPECT_THROW(arc->OpenFile(dir / "book.arc"), E7zError);
      continue;
    }
    arc->OpenFile(dir / "book.arc");
    TTargets targets;
    std::vector<uint32_t> indices = {0, 1, 2};
    // A zip refusal ends the whole call with E7zError.
    if (c.Code == kZip) {
      EXPECT_THROW(arc->ExtractItems(indices.data(), 3, false, &targets, TTargets::Get), E7zError);
    } else {
      // The 7z handler reports the refusal per item: the pages stay empty.
      arc->ExtractItems(indices.data(), 3, false, &targets, TTargets::Get);
      for (auto& [index, stream] : targets.Streams) EXPECT_TRUE(BytesOf(stream).empty());
    }
    // The refusal is not retried: one ask in every case.
    EXPECT_EQ(asker.Calls, 1);
  }
}

TEST(SevenZipBinding, WrongPasswordKeepsWhateverBytesCameOut) {
  for (const TEncryptedCase& c : kEncrypted) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    auto pages = MakeEncrypted(dir, c);
    // Answers "wrong" every time; only the encrypted-header case can tell at open.
    TPasswordAsker asker{0, "wrong"};
    auto arc = CreateInArchive(ClassIdOfFormat(c.Code), k7zLibraryName);
    arc->SetPasswordCallback(&asker, TPasswordAsker::Ask);
    if (c.EncryptedHeaders) {
      EXPECT_THROW(arc->OpenFile(dir / "book.arc"), E7zError);
      continue;
    }
    arc->OpenFile(dir / "book.arc");
    auto files = ListFiles(*arc);
    std::vector<uint32_t> indices;
    for (const auto& f : files) indices.push_back(f.first);
    TTargets targets;
    // The per-item results (wrong password, data error) are not looked at.
    arc->ExtractItems(indices.data(), uint32_t(indices.size()), false, &targets, TTargets::Get);
    EXPECT_EQ(asker.Calls, 1);
    for (const auto& [index, path] : files)
      EXPECT_NE(BytesOf(targets.Streams[index]), pages[size_t(path[1] - '0')]) << path;
  }
}

TEST(SevenZipBinding, NoPasswordCallbackRefuses) {
  TTempDir dir;
  // kEncrypted[3] is the case with encrypted headers.
  MakeEncrypted(dir, kEncrypted[3]);
  auto arc = CreateInArchive(ClassIdOfFormat(k7z), k7zLibraryName);
  // No callback is set, so there is nobody to ask and the open fails.
  EXPECT_THROW(arc->OpenFile(dir / "book.arc"), E7zError);
  // A password set beforehand is used without a callback.
  arc->SetPassword("s3cret");
  arc->OpenFile(dir / "book.arc");
  EXPECT_EQ(arc->NumberOfItems(), 6u);
}

// --- callbacks --------------------------------------------------------------------------

TEST(SevenZipBinding, ExtractionCallbackAnswerOneStopsTheLibrary) {
  TTempDir dir;
  // Five 1000-byte noise pages, seeds 0 to 4.
  for (int i = 0; i < 5; ++i)
    WriteFile(dir.Path() / ("p" + std::to_string(i) + ".png"), NoiseBytes(1000, uint32_t(i)));
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -tzip book.zip p0.png p1.png p2.png p3.png p4.png"));
  auto arc = CreateInArchive(ClassIdOfFormat(kZip), k7zLibraryName);
  arc->OpenFile(dir / "book.zip");
  struct TStopper {
    int Calls = 0;
    TMemoryStream First;
    static int32_t Get(void* sender, uint32_t, TStream*& out) {
      auto self = static_cast<TStopper*>(sender);
      // The second request returns 1, which must stop the library and come back as E7zError
      // carrying S_FALSE's system message.
      if (++self->Calls > 1) return 1;
      out = &self->First;
      return 0;
    }
  } stopper;
  std::vector<uint32_t> indices = {0, 1, 2, 3, 4};
  try {
    arc->ExtractItems(indices.data(), 5, false, &stopper, TStopper::Get);
    FAIL() << "the stop must reach the caller as an error";
  } catch (const E7zError& e) {
    EXPECT_STREQ(e.what(), SysErrorMessage(S_FALSE).c_str());
  }
  // Two calls: the first got its stream, the second was refused. The first item was written in
  // full, 1000 bytes.
  EXPECT_EQ(stopper.Calls, 2);
  EXPECT_EQ(BytesOf(stopper.First).size(), 1000u);
}

TEST(SevenZipBinding, ExceptionInCallbackReachesTheCallerNotTheLibrary) {
  TTempDir dir;
  WriteFile(dir.Path() / "p.png", NoiseBytes(100, 1));
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -t7z book.7z p.png"));
  auto arc = CreateInArchive(ClassIdOfFormat(k7z), k7zLibraryName);
  arc->OpenFile(dir / "book.7z");
  uint32_t index = 0;
  // Never hands out a stream. The sender is nullptr because it is never read; the thrown error
  // must reach the caller unchanged.
  auto thrower = [](void*, uint32_t, TStream*&) -> int32_t { throw EBrivellError("boom"); };
  try {
    arc->ExtractItems(&index, 1, false, nullptr, thrower);
    FAIL();
  } catch (const EBrivellError& e) {
    EXPECT_STREQ(e.what(), "boom");
  }
  // The handler is still usable afterwards.
  TMemoryStream out;
  // The binding must leave the handler usable after the exception.
  arc->ExtractItem(0, out, false);
  EXPECT_EQ(BytesOf(out).size(), 100u);
}

TEST(SevenZipBinding, ProgressReportsTotalThenSteps) {
  TTempDir dir;
  WriteFile(dir.Path() / "p.png", NoiseBytes(3000000, 1));
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -tzip book.zip p.png"));
  struct TProgress {
    std::vector<std::pair<bool, int64_t>> Calls;
    // Records each call as (total?, value) and always returns 0, which lets extraction go on.
    static int32_t On(void* sender, bool total, int64_t value) {
      static_cast<TProgress*>(sender)->Calls.emplace_back(total, value);
      return 0;
    }
  } progress;
  auto arc = CreateInArchive(ClassIdOfFormat(kZip), k7zLibraryName);
  arc->SetProgressCallback(&progress, TProgress::On);
  arc->OpenFile(dir / "book.zip");
  TMemoryStream out;
  arc->ExtractItem(0, out, false);
  ASSERT_FALSE(progress.Calls.empty());
  EXPECT_TRUE(progress.Calls.front().first);
  EXPECT_EQ(progress.Calls.front().second, 3000000);
  // The last step reports the full 3000000 bytes, matching the total sent first.
  EXPECT_EQ(progress.Calls.back(), std::make_pair(false, int64_t(3000000)));
}

// --- the library ------------------------------------------------------------------------

TEST(SevenZipBinding, LibraryErrorsNameTheLibrary) {
  struct TCase {
    const char* Name;
    std::string Library;
    std::string Text;
  };
  // Loading fails with the given path; a file that loads but is not a 7z library, or has no format
  // handlers, gets its own message.
  const TCase cases[] = {
      {"missing", "/nonexistent/7z.so", "Error loading library /nonexistent/7z.so"},
      {"missing plain name", "no-such-7z.so", "Error loading library no-such-7z.so"},
      {"not 7-Zip", BRIVELL_NOT_PLUGIN, std::string(BRIVELL_NOT_PLUGIN) + " is not a 7z library"},
      {"plain name found beside the program", "not7z.so", "not7z.so is not a 7z library"},
      {"no handlers", BRIVELL_FAKE_PLUGIN,
       std::string(BRIVELL_FAKE_PLUGIN) + " is not a Format library"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      CreateInArchive(ClassIdOfFormat(kZip), c.Library);
      FAIL();
    } catch (const E7zError& e) {
      EXPECT_EQ(std::string(e.what()), c.Text);
    }
  }
}

TEST(SevenZipBinding, UnknownFormatCodeHasNoHandler) {
  // Creating the object succeeds; the error comes only when InArchive() is asked for a handler.
  auto arc = CreateInArchive(ClassIdOfFormat(10), k7zLibraryName);
  EXPECT_THROW(arc->InArchive(), E7zError);
}

// --- bad input --------------------------------------------------------------------------

TEST(SevenZipBinding, FakeTruncatedAndDamagedArchivesNeverCrash) {
  // Every E7zError is accepted; any other exception fails the test, and a crash ends the run.
  for (const TFormatCase& c : kFormats) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    TBookFiles().WriteTo(dir.Path());
    // Bigger pages so that a cut lands inside compressed data.
    WriteFile(dir.Path() / "a/9.png", NoiseBytes(200000, 3));
    ASSERT_TRUE(RunIn(dir.Path(), c.Command));
    auto good = ReadFile(dir.Path() / c.Archive);

    // Not an archive at all.
    WriteFile(dir.Path() / "fake", NoiseBytes(4096, 9));
    auto fake = CreateInArchive(ClassIdOfFormat(c.Code), k7zLibraryName);
    EXPECT_THROW(fake->OpenFile(dir / "fake"), E7zError);

    // Cut at several places, and with bytes overwritten in the middle: either the open
    // fails, or listing and extraction finish (with an error or with damaged bytes).
    std::vector<std::vector<uint8_t>> variants;
    // Cuts of 0, 10, a third, a half and all but the last 5 bytes.
    for (size_t cut : {size_t(0), size_t(10), good.size() / 3, good.size() / 2, good.size() - 5})
      variants.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(cut));
    auto damaged = good;
    // XORs 64 bytes from a quarter of the way in; the second bound keeps small archives in range.
    for (size_t i = good.size() / 4; i < good.size() / 4 + 64 && i < good.size(); ++i)
      damaged[i] ^= 0x5A;
    variants.push_back(damaged);
    for (size_t v = 0; v < variants.size(); ++v) {
      SCOPED_TRACE(v);
      WriteFile(dir.Path() / "bad", variants[v]);
      auto arc = CreateInArchive(ClassIdOfFormat(c.Code), k7zLibraryName);
      try {
        arc->OpenFile(dir / "bad");
        auto files = ListFiles(*arc);
        std::vector<uint32_t> indices;
        for (const auto& f : files) indices.push_back(f.first);
        TTargets targets;
        arc->ExtractItems(indices.data(), uint32_t(indices.size()), false, &targets, TTargets::Get);
      } catch (const E7zError&) {
      }
    }
  }
}

TEST(SevenZipBinding, MissingFileFailsTheOpen) {
  auto arc = CreateInArchive(ClassIdOfFormat(kZip), k7zLibraryName);
  // Both a missing path and a folder path must fail with EBrivellError.
  EXPECT_THROW(arc->OpenFile("/nonexistent/book.zip"), EBrivellError);
  TTempDir dir;
  EXPECT_THROW(arc->OpenFile(dir.Path().string()), EBrivellError);
}

TEST(SevenZipBinding, PayloadPastTheMemoryLimitFails) {
  // 33 gzip members of 64 MiB of zeros: a 2 MB file that inflates to 2.1 GiB.
  TTempDir dir;
  // 33 copies of one gzip member make a valid multi-member file of 33 × 64 MiB = 2112 MiB once
  // inflated.
  ASSERT_TRUE(RunIn(dir.Path(),
                    "head -c 67108864 /dev/zero | gzip -1 > m.gz && "
                    "for i in $(seq 33); do cat m.gz; done > bomb.gz"));
  auto arc = CreateInArchive(ClassIdOfFormat(kGz), k7zLibraryName);
  arc->OpenFile(dir / "bomb.gz");
  TNullStream sink;
  try {
    arc->ExtractItem(0, sink, false);
    FAIL() << "the payload must not fit";
  } catch (const E7zError& e) {
    EXPECT_STREQ(e.what(), kErrEntryTooLarge);
  }
  // The sink must have stopped at or under the limit, not taken the whole payload.
  EXPECT_LE(sink.FSize, kMaxMemoryStreamSize);
}

TEST(SevenZipBinding, TargetAndTotalLimitsStopTheExtraction) {
  TTempDir dir;
  for (int i = 0; i < 3; ++i)
    WriteFile(dir.Path() / ("p" + std::to_string(i) + ".png"), NoiseBytes(600, uint32_t(i)));
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -tzip book.zip p0.png p1.png p2.png"));
  struct TCase {
    const char* Name;
    int64_t TargetLimit, TotalLimit;
    const char* Text;  // nullptr: no failure
    size_t Requested;  // targets handed out
  };
  // Three 600-byte items, 1800 bytes in all. 599 rejects the first item after one request. 1799
  // passes two items and fails on the third. 1000 fails on the second, since 600 + 600 = 1200.
  const TCase cases[] = {
      {"within both", 600, 1800, nullptr, 3},
      {"one item too big", 599, 1800, kErrEntryTooLarge, 1},
      {"together too big", 600, 1799, kErrArchiveTooLarge, 3},
      {"second item over the total", 600, 1000, kErrArchiveTooLarge, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto arc = CreateInArchive(ClassIdOfFormat(kZip), k7zLibraryName);
    arc->SetTargetLimit(c.TargetLimit);
    arc->SetTotalLimit(c.TotalLimit);
    arc->OpenFile(dir / "book.zip");
    TTargets targets;
    std::vector<uint32_t> indices = {0, 1, 2};
    try {
      arc->ExtractItems(indices.data(), 3, false, &targets, TTargets::Get);
      EXPECT_EQ(c.Text, nullptr);
    } catch (const E7zEntryTooLarge& e) {
      ASSERT_NE(c.Text, nullptr);
      EXPECT_STREQ(e.what(), c.Text);
    }
    // Counts targets handed out before the stop, so the check shows where extraction ended.
    EXPECT_EQ(targets.Order.size(), c.Requested);
  }
}

TEST(SevenZipBinding, ExtractToRefusesPathsLeavingTheFolder) {
  TTempDir dir;
  // A stored zip whose second entry's path climbs out of the target folder with "../".
  WriteStoredZip(dir.Path() / "slip.zip", {{"ok/page.png", TinyPng(1)}, {"../escaped.txt", {'x'}}});
  auto arc = CreateInArchive(ClassIdOfFormat(kZip), k7zLibraryName);
  arc->OpenFile(dir / "slip.zip");
  fs::create_directories(dir.Path() / "out");
  // ok/page.png is written before the bad entry stops the call, and nothing lands outside out.
  EXPECT_THROW(arc->ExtractTo(dir / "out"), E7zError);
  EXPECT_TRUE(fs::exists(dir.Path() / "out/ok/page.png"));
  EXPECT_FALSE(fs::exists(dir.Path() / "escaped.txt"));
}

}  // namespace
}  // namespace brivell::sevenzip::test
