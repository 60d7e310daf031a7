/*
 * Tests that DetectFormat picks the archive format from a file's signature first and from its name
 * second. Each row of the table is checked twice, once reading the written file and once reading
 * the same bytes from a memory stream, so both routes must agree. A second test shows which names
 * are decided without opening the file and which non-regular paths are refused at once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "sources/FormatDetect.h"

namespace brivell {
namespace {

struct TDetectCase {
  const char* Name;
  const char* FileName;
  std::string Bytes;
  uint8_t Expected;
};

TEST(DetectFormatTest, Table) {
  // The length is given explicitly because the JFIF header has a zero byte, which would end a
  // string built from a C literal.
  const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
  // A signature wins over a misleading name, while tar, arj, lzh, gz and bz2 come from the name
  // alone; a string built from a literal stops at its first zero byte, so the cab row holds just
  // the four letters.
  const TDetectCase cases[] = {
      {"zip named cbr opens as zip", "a.cbr", "PK\x03\x04rest", fcZip},
      {"rar named cbz opens as rar", "a.cbz", "Rar!\x1A\x07\x01\x00", fcRar},
      {"jpeg named cbz goes to zip", "a.cbz", jpeg, fcZip},
      {"7z signature named cb7", "book.cb7", "7z\xBC\xAF\x27\x1C", fc7z},
      {"7z signature named dat", "book.dat", "7z\xBC\xAF\x27\x1C", fc7z},
      {"cab by signature only", "x.bin", "MSCF\0\0\0\0", fcCab},
      {"pdf by signature", "x.pdf", "%PDF-1.7", fcPdf},
      {"cbt by name alone", "x.CBT", "PK\x03\x04", fcTar},
      {"tar by name", "x.tar", "", fcTar},
      {"arj by name", "x.arj", "", fcArj},
      {"lzh by name", "x.lzh", "", fcLzh},
      {"gz by name", "x.tar.gz", "", fcGz},
      {"bz2 by name", "x.bz2", "", fcBz2},
      {"3-byte cbz without PK", "x.cbz", "abc", fcZip},
      {"rar extension fallback", "x.rar", "xxxxxxxx", fcRar},
      {"signature longer than file never matches", "x.bin", "Ra", fcNone},
      {"plain jpeg", "x.jpg", jpeg, fcNone},
      {"7z extension without signature", "x.7z", "xxxxxxxx", fcNone},
      {"dot in folder only", "dir.cbz/file", "xxxx", fcNone},
  };
  testing::TTempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir / c.FileName;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testing::WriteFile(path, c.Bytes);
    EXPECT_EQ(DetectFormat(path), c.Expected) << c.Name;
    TMemoryStream stream;
    stream.Write(c.Bytes.data(), int64_t(c.Bytes.size()));
    // The stream holds exactly the bytes of the file, so detection through it must give the same
    // answer.
    EXPECT_EQ(DetectFormat(path, &stream), c.Expected) << c.Name << " (stream)";
  }
}

TEST(DetectFormatTest, NameOnlyFormatsDoNotOpenTheFile) {
  // A .cbt name is enough by itself, so the missing file is never opened; a .cbz must be read and
  // its absence raises.
  EXPECT_EQ(DetectFormat("/nonexistent/book.cbt"), fcTar);
  EXPECT_THROW(DetectFormat("/nonexistent/book.cbz"), EStreamError);
  testing::TTempDir dir;
  EXPECT_THROW(DetectFormat(dir.Path()), EStreamError);
  // A FIFO named like a book is refused at once instead of waiting for a writer.
  ASSERT_EQ(mkfifo((dir / "pipe.cbz").c_str(), 0600), 0);
  EXPECT_THROW(DetectFormat(dir / "pipe.cbz"), EStreamError);
  TMemoryStream stream;
  EXPECT_THROW(stream.LoadFromFile(dir / "pipe.cbz"), EStreamError);
}

}  // namespace
}  // namespace brivell
