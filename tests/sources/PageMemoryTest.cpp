// Page bytes beyond the memory budget: they go to the unlinked page file, read back exactly,
// leave nothing in the folder, and stay on the heap with a clear error when the file cannot
// be made.

#include "sources/PageMemory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "RarWriter.h"
#include "TestSupport.h"
#include "sources/Folders.h"
#include "sources/ImageArchive.h"
#include "sources/RarArchive.h"
#include "sources/Streams.h"

namespace brivell {
namespace {

std::vector<uint8_t> Pattern(size_t Size, uint8_t Seed) {
  std::vector<uint8_t> out(Size);
  for (size_t i = 0; i < Size; ++i) out[i] = uint8_t(i * 31 + Seed + (i >> 12));
  return out;
}

std::vector<uint8_t> BytesOf(const TMemoryStream& S) {
  return {S.Bytes().begin(), S.Bytes().end()};
}

// Open descriptors of this process whose target lies in Folder.
std::vector<std::string> DescriptorsInto(const std::string& Folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (!ec && target.rfind(Folder, 0) == 0) out.push_back(target);
  }
  return out;
}

struct PageMemoryTest : ::testing::Test {
  testing::TTempDir Dir;
  std::string Folder;

  void SetUp() override {
    Folder = Dir / "pagefile";
    std::filesystem::create_directory(Folder);
    SetPageFileFolder(Folder);
    TakePageMemoryError();
  }
  void TearDown() override {
    SetPageMemoryBudget(-1);
    SetPageFileFolder("");
    TakePageMemoryError();
  }
};

TEST_F(PageMemoryTest, DefaultIsAQuarterOfPhysicalMemory) {
  const int64_t physical = int64_t(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
  EXPECT_NEAR(double(DefaultPageMemoryBudgetMiB()), double(physical / 4 >> 20), 1.0);
  SetPageMemoryBudget(-1);
  EXPECT_EQ(PageMemoryBudget(), int64_t(DefaultPageMemoryBudgetMiB()) << 20);
}

// Every way a page's bytes are written keeps them exactly, on the heap within the budget and
// in the page file beyond it.
TEST_F(PageMemoryTest, EveryWayOfWritingKeepsTheBytesInEitherPlace) {
  const std::vector<uint8_t> data = Pattern(300000, 7);
  const std::string file = Dir / "page.bin";
  testing::WriteFile(file, data);
  const std::vector<std::pair<const char*, std::function<void(TMemoryStream&)>>> writers = {
      {"Write in pieces",
       [&](TMemoryStream& S) {
         for (size_t at = 0; at < data.size(); at += 4099)
           S.Write(data.data() + at, int64_t(std::min<size_t>(4099, data.size() - at)));
       }},
      {"Reserve then Write",
       [&](TMemoryStream& S) {
         S.Reserve(int64_t(data.size()));
         S.Write(data.data(), int64_t(data.size()));
       }},
      {"Extend and Shrink",
       [&](TMemoryStream& S) {
         uint8_t* p = S.Extend(int64_t(data.size()) + 1000);
         std::copy(data.begin(), data.end(), p);
         S.Shrink(1000);
       }},
      {"SetSize then Write at positions",
       [&](TMemoryStream& S) {
         S.SetSize(int64_t(data.size()));
         S.SetPosition(150000);
         S.Write(data.data() + 150000, int64_t(data.size()) - 150000);
         S.SetPosition(0);
         S.Write(data.data(), 150000);
       }},
      {"LoadFromFile", [&](TMemoryStream& S) { S.LoadFromFile(file); }},
  };
  for (const bool overBudget : {false, true}) {
    SetPageMemoryBudget(overBudget ? 0 : int64_t{1} << 30);
    for (const auto& [name, write] : writers) {
      SCOPED_TRACE(std::string(name) + (overBudget ? " over the budget" : " within it"));
      const TPageMemoryUse before = PageMemoryUse();
      {
        TMemoryStream s;
        write(s);
        s.Finish();
        EXPECT_EQ(s.InPageFile(), overBudget);
        EXPECT_EQ(BytesOf(s), data);
        EXPECT_EQ(s.Size(), int64_t(data.size()));
        std::vector<uint8_t> back(data.size());
        s.SetPosition(0);
        EXPECT_EQ(s.Read(back.data(), int64_t(back.size())), int64_t(data.size()));
        EXPECT_EQ(back, data);
        const TPageMemoryUse during = PageMemoryUse();
        if (overBudget) {
          EXPECT_EQ(during.HeapBytes, before.HeapBytes);
          EXPECT_EQ(during.FileBlocks, 1);
          EXPECT_GE(during.FileBytes, int64_t(data.size()));
        } else {
          EXPECT_EQ(during.FileBlocks, 0);
          EXPECT_GE(during.HeapBytes, before.HeapBytes + int64_t(data.size()));
        }
      }
      const TPageMemoryUse after = PageMemoryUse();
      EXPECT_EQ(after.HeapBytes, before.HeapBytes);
      EXPECT_EQ(after.FileBlocks, 0);
      EXPECT_EQ(after.FileBytes, 0);
      EXPECT_FALSE(after.FileOpen) << "the file is closed with its last block";
    }
  }
  EXPECT_EQ(TakePageMemoryError(), "");
}

// The first pages take the budget; the pages after them go to the file; a page that grows
// past the budget moves there with its bytes.
TEST_F(PageMemoryTest, PagesBeyondTheBudgetGoToTheFile) {
  const int64_t heapBefore = PageMemoryUse().HeapBytes;
  SetPageMemoryBudget(heapBefore + 250000);
  std::vector<TMemoryStream> pages(4);
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::vector<uint8_t> data = Pattern(100000, uint8_t(i));
    pages[i].Write(data.data(), int64_t(data.size()));
  }
  EXPECT_FALSE(pages[0].InPageFile());
  EXPECT_FALSE(pages[1].InPageFile());
  EXPECT_TRUE(pages[2].InPageFile());
  EXPECT_TRUE(pages[3].InPageFile());
  for (size_t i = 0; i < pages.size(); ++i)
    EXPECT_EQ(BytesOf(pages[i]), Pattern(100000, uint8_t(i))) << i;

  // Growth: the heap block that no longer fits is replaced by a file block.
  const std::vector<uint8_t> more = Pattern(200000, 99);
  pages[1].Write(more.data(), int64_t(more.size()));
  EXPECT_TRUE(pages[1].InPageFile());
  std::vector<uint8_t> expected = Pattern(100000, 1);
  expected.insert(expected.end(), more.begin(), more.end());
  EXPECT_EQ(BytesOf(pages[1]), expected);

  // Copies and moves keep the bytes wherever they land.
  TMemoryStream copy = pages[3];
  EXPECT_EQ(BytesOf(copy), Pattern(100000, 3));
  TMemoryStream moved = std::move(pages[3]);
  EXPECT_EQ(BytesOf(moved), Pattern(100000, 3));
  EXPECT_EQ(pages[3].Size(), 0);
}

// The page file never has a name in its folder, while open or after.
TEST_F(PageMemoryTest, ThePageFileIsUnlinked) {
  SetPageMemoryBudget(0);
  TMemoryStream s;
  const std::vector<uint8_t> data = Pattern(50000, 3);
  s.Write(data.data(), int64_t(data.size()));
  ASSERT_TRUE(s.InPageFile());
  EXPECT_TRUE(std::filesystem::is_empty(Folder));
  const std::vector<std::string> open = DescriptorsInto(Folder);
  ASSERT_EQ(open.size(), 1u) << "one descriptor onto the page file";
  EXPECT_NE(open[0].find("(deleted)"), std::string::npos) << open[0];
  s.Clear();
  EXPECT_TRUE(DescriptorsInto(Folder).empty()) << "closed with its last block";
  EXPECT_TRUE(std::filesystem::is_empty(Folder));
}

// A folder where no file can be made: the pages stay on the heap, intact, and the reason is
// told once.
TEST_F(PageMemoryTest, NoPageFileKeepsThePagesOnTheHeapWithAClearError) {
  const std::vector<std::pair<std::string, std::string>> folders = {
      {Dir / "missing", "No such file or directory"},
      {"/proc/self", ""},  // the system refuses files there; its reason varies
  };
  SetPageMemoryBudget(0);
  for (const auto& [folder, reason] : folders) {
    SCOPED_TRACE(folder);
    SetPageFileFolder(folder);
    TMemoryStream a, b;
    const std::vector<uint8_t> data = Pattern(70000, 5);
    a.Write(data.data(), int64_t(data.size()));
    testing::WriteFile(Dir / "b.bin", data);
    b.LoadFromFile(Dir / "b.bin");
    EXPECT_FALSE(a.InPageFile());
    EXPECT_FALSE(b.InPageFile());
    EXPECT_EQ(BytesOf(a), data);
    EXPECT_EQ(BytesOf(b), data);
    const std::string error = TakePageMemoryError();
    EXPECT_EQ(error.rfind("Cannot create the page file in " + folder + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
    EXPECT_NE(error.find("; pages stay in memory"), std::string::npos) << error;
    EXPECT_EQ(TakePageMemoryError(), "") << "told once";
  }
}

// What the sources write goes through the same blocks: a folder book and a RAR book read
// over the budget hold their pages in the file, byte for byte, and decode.
TEST_F(PageMemoryTest, SourcesFillPagesInThePageFile) {
  SetPageMemoryBudget(0);
  const std::vector<uint8_t> png = testing::MakePng(40, 30, 0x102030);
  const std::vector<uint8_t> other = Pattern(90000, 11);
  const std::string book = Dir / "book";
  std::filesystem::create_directory(book);
  testing::WriteFile(book + "/1.png", png);
  testing::WriteFile(book + "/2.jpg", other);
  const std::string rar = Dir / "book.cbr";
  testing::WriteRarFile(rar, 5, {{"1.png", png}, {"2.jpg", other}});

  const std::vector<std::pair<const char*, std::function<void(testing::TFakeContext&)>>> loads = {
      {"folder", [&](testing::TFakeContext& C) { ScanFolder(C, book + "/", 2, book + "/", 1, 1); }},
      {"rar",
       [&](testing::TFakeContext& C) {
         TRar5Archive archive(C, rar);
         archive.LoadPicturesStream(1, {});
       }},
  };
  for (const auto& [name, load] : loads) {
    SCOPED_TRACE(name);
    testing::TFakeContext context;
    load(context);
    ASSERT_EQ(context.Book.size(), 2u);
    SortBook(context.Book, false);
    auto& first = static_cast<TImageStream&>(*context.Book[0]);
    auto& second = static_cast<TImageStream&>(*context.Book[1]);
    EXPECT_TRUE(first.FStream.InPageFile());
    EXPECT_TRUE(second.FStream.InPageFile());
    EXPECT_EQ(BytesOf(first.FStream), png);
    EXPECT_EQ(BytesOf(second.FStream), other);
    TBitmap32 bitmap;
    first.SaveToBitmap32Frame(bitmap, TExtractMode::emScale);
    EXPECT_EQ(bitmap.Width(), 40);
    EXPECT_EQ(bitmap.Height(), 30);
    EXPECT_EQ(uint32_t(bitmap.Pixel(5, 5)), 0xFF102030u);
  }
  EXPECT_EQ(TakePageMemoryError(), "");
}

}  // namespace
}  // namespace brivell
