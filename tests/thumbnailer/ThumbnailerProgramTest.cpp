// The thumbnailer program run for real on archives made by the real archivers (7z, arj,
// gcab) and by the stored-RAR writer: handler choice, natural order, hidden and non-image
// entries, sizes, and files that must give no thumbnail without hanging or growing.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RarWriter.h"
#include "ThumbTestSupport.h"
#include "brivellutils/ImageCodecs.h"
#include "brivellutils/ImageDecode.h"

namespace brivell::thumb::test {
namespace {

using brivell::testing::TRarEntry;
using brivell::testing::WriteRarFile;

constexpr uint32_t kGreen = 0x20C040;  // page "2"
constexpr uint32_t kRed = 0xD02020;    // page "10"
constexpr uint32_t kBlue = 0x2040D0;

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the child's memory limit is doubled to 1 GiB; elsewhere it is 512 MiB.
constexpr int64_t kBombRssLimitKb = 1024 * 1024;  // the sanitizer's shadow and quarantine
#else
constexpr int64_t kBombRssLimitKb = 512 * 1024;
#endif

struct TPage {
  std::string Name;
  std::vector<uint8_t> Bytes;
};

// Page 10 is stored first and is red, so a handler that kept storage order instead of natural
// order would give a red thumbnail. A 50 x 80 page at size 256 becomes 160 x 256.
std::vector<TPage> TwoAndTen() {
  return {{"10.png", PagePng(50, 80, kRed)}, {"2.png", PagePng(50, 80, kGreen)}};
}

// Writes the pages into Folder/stage and returns their names in order, quoted for the shell.
std::string Stage(const TTempDir& Dir, const std::vector<TPage>& Pages) {
  // Each name is appended with a leading space, so the result can follow the command directly.
  std::string names;
  for (const TPage& p : Pages) {
    WriteFile(Dir / ("stage/" + p.Name), p.Bytes);
    names += " " + Quote(p.Name);
  }
  return names;
}

// Packs Pages with a shell command run in the staging folder; %a is the archive path.
std::string Pack(const TTempDir& Dir, const std::vector<TPage>& Pages, const std::string& Archive,
                 const std::string& Command) {
  // Command must contain %a. Only its first occurrence is replaced, and without one find returns
  // npos and replace throws std::out_of_range.
  const std::string names = Stage(Dir, Pages);
  const std::string path = Dir / Archive;
  std::string cmd = Command;
  cmd.replace(cmd.find("%a"), 2, Quote(path));
  // EXPECT is used rather than ASSERT, since a fatal assertion cannot return a value from this
  // function. A failed pack is recorded and the path is still returned.
  EXPECT_TRUE(Shell(Dir / "stage", cmd + names)) << cmd;
  return path;
}

std::string Rar(const TTempDir& Dir, int Version, const std::vector<TPage>& Pages,
                const std::string& Archive, bool Encrypted = false) {
  std::vector<TRarEntry> entries;
  for (const TPage& p : Pages) {
    TRarEntry e;
    e.Name = p.Name;
    e.Data = p.Bytes;
    // Every entry gets the same Encrypted flag.
    e.Encrypted = Encrypted;
    entries.push_back(e);
  }
  const std::string path = Dir / Archive;
  WriteRarFile(path, Version, entries);
  return path;
}

std::string Truncated(const std::string& Path, double Fraction) {
  std::vector<uint8_t> bytes = ReadFile(Path);
  // Keeps the leading fraction, rounded down: 0.5 of 1001 bytes leaves 500. The file is rewritten
  // in place and its path returned, so calls can nest.
  bytes.resize(size_t(double(bytes.size()) * Fraction));
  WriteFile(Path, bytes);
  return Path;
}

// A PNG that claims 16384 x 16384 grey pixels (256 MiB) in a few hundred kilobytes.
std::vector<uint8_t> PngBomb(uint32_t Side) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Writes one chunk: a big-endian length, the four-letter type, the data, and a CRC-32 from zlib
  // computed over the type and data only.
  auto chunk = [&](const char* Type, const std::vector<uint8_t>& Data) {
    const uint32_t n = uint32_t(Data.size());
    for (int s : {24, 16, 8, 0}) png.push_back(uint8_t(n >> s));
    std::vector<uint8_t> body(Type, Type + 4);
    body.insert(body.end(), Data.begin(), Data.end());
    png.insert(png.end(), body.begin(), body.end());
    const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
    for (int s : {24, 16, 8, 0}) png.push_back(uint8_t(crc >> s));
  };
  std::vector<uint8_t> ihdr;
  for (int i = 0; i < 2; ++i)
    for (int s : {24, 16, 8, 0}) ihdr.push_back(uint8_t(Side >> s));
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});  // 8-bit grey
  chunk("IHDR", ihdr);
  z_stream z{};
  deflateInit(&z, 9);
  // Each row is a filter byte plus Side zero bytes; at 16384 that is 16385 x 16384 bytes to
  // compress. They are fed one row at a time through a 1 MiB output buffer.
  std::vector<uint8_t> row(Side + 1, 0), out(1 << 20), idat;
  for (uint32_t y = 0; y < Side; ++y) {
    z.next_in = row.data();
    z.avail_in = uInt(row.size());
    // Only the last row asks deflate to finish the stream.
    const int flush = y + 1 == Side ? Z_FINISH : Z_NO_FLUSH;
    // deflate runs again as long as it fills the whole buffer, so no pending output is left before
    // the next row.
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, flush);
      idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk("IDAT", idat);
  chunk("IEND", {});
  return png;
}

// Solid pages in the formats read through libjxl, libavif and libheif.
TBitmap32Frames SolidFrames(int32_t Width, int32_t Height, uint32_t Rgb) {
  TBitmap32Frames frames;
  // Add returns the new frame, which is sized before frame 0 is filled.
  frames.Add().SetSize(Width, Height);
  frames[0].Clear(0xFF000000u | Rgb);
  return frames;
}
std::vector<uint8_t> PageJxl(int32_t Width, int32_t Height, uint32_t Rgb) {
  std::vector<uint8_t> out;
  EncodeJxlFrames(SolidFrames(Width, Height, Rgb), out);
  return out;
}
std::vector<uint8_t> PageAvif(int32_t Width, int32_t Height, uint32_t Rgb) {
  std::vector<uint8_t> out;
  EncodeAvifFrames(SolidFrames(Width, Height, Rgb), out);
  return out;
}
std::vector<uint8_t> PageHeic(int32_t Width, int32_t Height, uint32_t Rgb) {
  std::vector<uint8_t> out;
  // HEIF goes through codec::SamplesOf of the single frame rather than through a frames encoder.
  codec::EncodeHeifSamples(codec::SamplesOf(SolidFrames(Width, Height, Rgb)[0]), out);
  return out;
}

// Size is the -s argument. Width, Height and Colour are read only when Thumbnail is true, so
// failure cases leave them at zero.
struct TProgramCase {
  const char* Name;
  std::function<std::string(const TTempDir&)> Make;  // returns the INPUT argument
  int Size;
  bool Thumbnail;  // a PNG is written and the exit code is 0
  int32_t Width = 0, Height = 0;
  uint32_t Colour = 0;
};

const std::vector<TProgramCase>& ProgramCases() {
  // Built once in a function-local static; ValuesIn copies the cases into the suite.
  static const std::vector<TProgramCase> cases = {
      // Natural order: entry 2 before entry 10, whatever the storage order, in every handler.
      {"zip_2_before_10",
       [](const TTempDir& d) { return Pack(d, TwoAndTen(), "book.cbz", "7z a -tzip %a"); }, 256,
       true, 160, 256, kGreen},
      {"7z_2_before_10",
       [](const TTempDir& d) { return Pack(d, TwoAndTen(), "book.cb7", "7z a -t7z %a"); }, 256,
       true, 160, 256, kGreen},
      {"tar_2_before_10",
       [](const TTempDir& d) { return Pack(d, TwoAndTen(), "book.cbt", "7z a -ttar %a"); }, 256,
       true, 160, 256, kGreen},
      {"cab_2_before_10",
       [](const TTempDir& d) { return Pack(d, TwoAndTen(), "book.cab", "gcab -c %a"); }, 256, true,
       160, 256, kGreen},
      {"arj_2_before_10",
       [](const TTempDir& d) { return Pack(d, TwoAndTen(), "book.arj", "arj a %a"); }, 256, true,
       160, 256, kGreen},
      {"rar4_2_before_10", [](const TTempDir& d) { return Rar(d, 4, TwoAndTen(), "book.cbr"); },
       256, true, 160, 256, kGreen},
      {"rar5_2_before_10", [](const TTempDir& d) { return Rar(d, 5, TwoAndTen(), "book.cbr"); },
       256, true, 160, 256, kGreen},
      // The kept LHA book stores page10, page2, notes.txt, page1 (1 x 1 red).
      {"lzh_page1_first",
       [](const TTempDir&) { return std::string(BRIVELL_TEST_DATA "/lzh/book.lzh"); }, 64, true, 64,
       64, 0xFF0000},
      // The magic bytes win over the extension.
      {"cbz_that_is_rar",
       [](const TTempDir& d) { return Rar(d, 5, TwoAndTen(), "really-rar.cbz"); }, 256, true, 160,
       256, kGreen},
      {"cbr_that_is_zip",
       [](const TTempDir& d) { return Pack(d, TwoAndTen(), "really-zip.cbr", "7z a -tzip %a"); },
       256, true, 160, 256, kGreen},
      {"cb7_named_cbz",
       [](const TTempDir& d) { return Pack(d, TwoAndTen(), "really-7z.cbz", "7z a -t7z %a"); }, 256,
       true, 160, 256, kGreen},
      // JPEG XL, AVIF and HEIF pages are pages like any other.
      {"zip_jxl_before_avif",
       [](const TTempDir& d) {
         // 2.jxl is green and 10.avif is red, so natural order again picks green.
         return Pack(d, {{"10.avif", PageAvif(50, 80, kRed)}, {"2.jxl", PageJxl(50, 80, kGreen)}},
                     "modern.cbz", "7z a -tzip %a");
       },
       256, true, 160, 256, kGreen},
      {"rar_heic_page",
       [](const TTempDir& d) {
         // The text entry is stored first and skipped; the 64 x 32 page at size 32 gives 32 x 16.
         return Rar(d, 5, {{"notes.txt", {'h', 'i'}}, {"1.heic", PageHeic(64, 32, kBlue)}},
                    "heic.cbr");
       },
       32, true, 32, 16, kBlue},
      // Only text and hidden names: no thumbnail.
      {"zip_only_text_and_hidden",
       [](const TTempDir& d) {
         // With the text entry skipped and the dot-named page hidden, no page remains.
         return Pack(d, {{"notes.txt", {'h', 'i'}}, {".cover.png", PagePng(8, 8, kRed)}},
                     "text.cbz", "7z a -tzip %a");
       },
       256, false},
      {"rar_only_text_and_hidden",
       [](const TTempDir& d) {
         return Rar(d, 5, {{"notes.txt", {'h', 'i'}}, {".cover.png", PagePng(8, 8, kRed)}},
                    "text.cbr");
       },
       256, false},
      {"hidden_page_is_skipped",
       [](const TTempDir& d) {
         // .0.png would sort first but is hidden, so the blue 5.png is used and its 8 x 8 is
         // enlarged to 32 x 32.
         return Pack(d, {{".0.png", PagePng(8, 8, kRed)}, {"5.png", PagePng(8, 8, kBlue)}},
                     "hidden.cbz", "7z a -tzip %a");
       },
       32, true, 32, 32, kBlue},
      {"rar_hidden_page_is_skipped",
       [](const TTempDir& d) {
         // Hidden names must be recognised inside a subfolder too, here in a RAR 4 archive.
         return Rar(d, 4,
                    {{"sub/.0.png", PagePng(8, 8, kRed)}, {"sub/5.png", PagePng(8, 8, kBlue)}},
                    "hidden.cbr");
       },
       32, true, 32, 32, kBlue},
      // Sizes: a small page is enlarged, a large one reduced, proportions kept, sizes floored.
      {"50x80_at_256",
       [](const TTempDir& d) { return Pack(d, TwoAndTen(), "small.cbz", "7z a -tzip %a"); }, 256,
       true, 160, 256, kGreen},
      {"jpeg_1200x1800_at_128",
       [](const TTempDir& d) {
         // Scaling by 128 / 1800 turns the width of 1200 into 85.33, floored to 85.
         return Pack(d, {{"p.jpg", PageJpeg(1200, 1800, kBlue)}}, "j.cbz", "7z a -tzip %a");
       },
       128, true, 85, 128, kBlue},
      {"webp_300x200_at_128",
       [](const TTempDir& d) {
         // Width is the longer side here, so the height is 200 x 128 / 300 = 85.33, floored to 85.
         return Pack(d, {{"p.webp", PageWebP(300, 200, kRed)}}, "w.cbz", "7z a -tzip %a");
       },
       128, true, 128, 85, kRed},
      {"uri_input",
       [](const TTempDir& d) {
         // The name holds a space, written %20 in the file URI; Pack's return value is not needed.
         Pack(d, TwoAndTen(), "my book.cbz", "7z a -tzip %a");
         return "file://" + d.Path() + "/my%20book.cbz";
       },
       256, true, 160, 256, kGreen},
      // Damaged, locked-up and hostile files.
      {"missing_file", [](const TTempDir& d) { return d / "nothing.cbz"; }, 256, false},
      {"folder", [](const TTempDir& d) { return d.Path(); }, 256, false},
      {"fifo",
       [](const TTempDir& d) {
         // No process ever opens the FIFO for writing and RunProgram has no timeout, so the test
         // itself would hang if the program waited on it.
         const std::string path = d / "pipe.cbt";
         ::mkfifo(path.c_str(), 0600);
         return path;
       },
       256, false},
      {"not_an_archive",
       [](const TTempDir& d) {
         // Text under a .cbz name has no archive signature at all.
         WriteFile(d / "junk.cbz", std::string("just some text, no archive"));
         return d / "junk.cbz";
       },
       256, false},
      {"truncated_zip",
       [](const TTempDir& d) {
         // -mx0 stores the JPEG uncompressed, so cutting at half ends inside its data. The cut
         // also drops the central directory kept at the end of a zip.
         return Truncated(
             Pack(d, {{"1.jpg", PageJpeg(600, 900, kBlue)}}, "cut.cbz", "7z a -tzip -mx0 %a"), 0.5);
       },
       256, false},
      {"truncated_rar",
       [](const TTempDir& d) {
         return Truncated(Rar(d, 5, {{"1.jpg", PageJpeg(600, 900, kBlue)}}, "cut.cbr"), 0.5);
       },
       256, false},
      {"encrypted_zip",
       [](const TTempDir& d) {
         // Only the file data is encrypted; the names stay readable.
         return Pack(d, TwoAndTen(), "secret.cbz", "7z a -tzip -psecret %a");
       },
       256, false},
      {"encrypted_7z_headers",
       [](const TTempDir& d) {
         // -mhe=on encrypts the headers too, so even the entry list needs the password.
         return Pack(d, TwoAndTen(), "secret.cb7", "7z a -t7z -psecret -mhe=on %a");
       },
       256, false},
      {"encrypted_7z_data",
       [](const TTempDir& d) {
         // Without -mhe the names are readable, but every page is encrypted.
         return Pack(d, TwoAndTen(), "secret2.cb7", "7z a -t7z -psecret %a");
       },
       256, false},
      {"encrypted_rar",
       [](const TTempDir& d) { return Rar(d, 4, TwoAndTen(), "secret.cbr", true); }, 256, false},
      {"zip_bomb",
       [](const TTempDir& d) {
         // 200 MiB of zeros arrive on standard input and are stored by -si as one entry named
         // 1.png. The RSS limit catches a program that expands it in memory.
         const std::string path = d / "bomb.cbz";
         EXPECT_TRUE(
             Shell(d.Path(), "head -c 200M /dev/zero | 7z a -tzip -mx1 -si1.png " + Quote(path)));
         return path;
       },
       256, false},
      {"png_pixel_bomb",
       [](const TTempDir& d) {
         // 16384 x 16384 pixels at one byte each is 268,435,456 bytes.
         return Pack(d, {{"1.png", PngBomb(16384)}}, "pixels.cbz", "7z a -tzip %a");
       },
       256, false},
  };
  return cases;
}

// Printing only the name keeps failure messages readable, instead of dumping the std::function and
// the bytes.
void PrintTo(const TProgramCase& c, std::ostream* os) {
  *os << c.Name;
}

class ThumbnailerProgram : public ::testing::TestWithParam<TProgramCase> {};

TEST_P(ThumbnailerProgram, WritesTheFirstPageOrNothing) {
  const TProgramCase& c = GetParam();
  TTempDir dir;
  // Make builds its input inside dir, which removes it at the end of the test.
  const std::string input = c.Make(dir);
  const std::string output = dir / "thumb.png";
  const TRunResult r =
      RunProgram(BRIVELL_THUMBNAILER, {"-s", std::to_string(c.Size), input, output});
  // A refusal must be an ordinary non-zero exit below 128 (no signal), must leave no file and must
  // stay under the memory limit.
  if (!c.Thumbnail) {
    EXPECT_NE(r.ExitCode, 0);
    EXPECT_LT(r.ExitCode, 128) << "killed by a signal";
    EXPECT_FALSE(FileExists(output));
    EXPECT_LT(r.PeakRssKb, kBombRssLimitKb);
    return;
  }
  // ASSERT is used because reading the PNG means nothing without a successful run.
  ASSERT_EQ(r.ExitCode, 0);
  const TBitmap32 png = ReadPng(output);
  ASSERT_FALSE(png.Empty());
  EXPECT_EQ(png.Width(), c.Width);
  EXPECT_EQ(png.Height(), c.Height);
  // Only the centre pixel is checked, with NearColour's default tolerance of 6 per channel for
  // lossy pages.
  const TColor32 centre = png.Pixel(png.Width() / 2, png.Height() / 2);
  EXPECT_TRUE(NearColour(centre, c.Colour)) << std::hex << centre;
}

// Test names come from Name, so each must consist only of letters, digits and underscores, as
// gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailerProgram, ::testing::ValuesIn(ProgramCases()),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST(ThumbnailerProgramDamage, DamagedPageKeepsWhatDecodedInSevenZipFormatsOnly) {
  // The 7-Zip path keeps a page that fails part-way (rows past the damage are black); the RAR
  // path treats the decode failure like any other error.
  TTempDir dir;
  // Noise in the low bits spreads the compressed rows evenly over the file.
  TBitmap32 noisy(600, 900);
  // A linear congruential generator. seed >> 29 keeps its top three bits, 0 to 7, which are XORed
  // into the low bits of kBlue's blue byte.
  uint32_t seed = 1;
  for (int32_t y = 0; y < noisy.Height(); ++y)
    for (int32_t x = 0; x < noisy.Width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      noisy.SetPixel(x, y, 0xFF000000u | (kBlue ^ (seed >> 29)));
    }
  std::vector<uint8_t> page;
  EncodeImage(noisy, TImageType::itPng, page);
  // Only half the encoded PNG is kept, so decoding stops partway down the page.
  page.resize(page.size() / 2);
  const std::string zip = Pack(dir, {{"1.png", page}}, "cut-page.cbz", "7z a -tzip %a");
  const std::string rar = Rar(dir, 5, {{"1.png", page}}, "cut-page.cbr");

  // 600 x 900 at 256 gives 600 x 256 / 900 = 170.67, floored to 170.
  ASSERT_EQ(RunProgram(BRIVELL_THUMBNAILER, {"-s", "256", zip, dir / "zip.png"}).ExitCode, 0);
  const TBitmap32 png = ReadPng(dir / "zip.png");
  ASSERT_EQ(png.Width(), 170);
  ASSERT_EQ(png.Height(), 256);
  // Near the top the decoded rows are blue; near the bottom they lie past the cut and are black.
  EXPECT_TRUE(NearColour(png.Pixel(85, 4), kBlue));
  EXPECT_TRUE(NearColour(png.Pixel(85, 252), 0x000000));

  // Status 1 is the runtime failure, distinct from the usage status 2.
  EXPECT_EQ(RunProgram(BRIVELL_THUMBNAILER, {"-s", "256", rar, dir / "rar.png"}).ExitCode, 1);
  EXPECT_FALSE(FileExists(dir / "rar.png"));
}

TEST(ThumbnailerProgramLocks, LockedFileStillGivesItsThumbnail) {
  // An exclusive lock keeps the legacy location call away; the thumbnail call still reads.
  TTempDir dir;
  const std::string book = Pack(dir, TwoAndTen(), "locked.cbz", "7z a -tzip %a");
  // O_CLOEXEC keeps this descriptor out of the forked thumbnailer, so the lock is held by this
  // process alone and not shared through an inherited open file.
  const int fd = ::open(book.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The exclusive lock is still held while the program runs and is released only afterwards.
  const TRunResult r = RunProgram(BRIVELL_THUMBNAILER, {"-s", "256", book, dir / "t.png"});
  ::close(fd);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(ReadPng(dir / "t.png").Width(), 160);
}

TEST(ThumbnailerProgramLocks, UnreadableFileGivesNothing) {
  // Root ignores the permission bits, so the refusal could not be observed.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TTempDir dir;
  const std::string book = Pack(dir, TwoAndTen(), "closed.cbz", "7z a -tzip %a");
  ::chmod(book.c_str(), 0);
  const TRunResult r = RunProgram(BRIVELL_THUMBNAILER, {"-s", "256", book, dir / "t.png"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_FALSE(FileExists(dir / "t.png"));
}

TEST(ThumbnailerProgramArguments, BadCallsAreRefused) {
  TTempDir dir;
  const std::string book = Pack(dir, TwoAndTen(), "b.cbz", "7z a -tzip %a");
  const std::string out = dir / "t.png";
  struct TArgs {
    const char* Name;
    std::vector<std::string> Args;
    int Exit;
  };
  // Usage errors exit with 2; a remote URI and a missing output folder are runtime failures and
  // exit with 1.
  const TArgs cases[] = {
      {"no output", {book}, 2},
      {"zero size", {"-s", "0", book, out}, 2},
      {"size past the limit", {"-s", "100000", book, out}, 2},
      {"size not a number", {"-s", "big", book, out}, 2},
      {"unknown switch", {"-x", book, out}, 2},
      {"remote uri", {"smb://host/share/b.cbz", out}, 1},
      {"output folder missing", {book, dir / "no/such/folder/t.png"}, 1},
  };
  for (const TArgs& c : cases) {
    EXPECT_EQ(RunProgram(BRIVELL_THUMBNAILER, c.Args).ExitCode, c.Exit) << c.Name;
    // No case may leave a thumbnail behind.
    EXPECT_FALSE(FileExists(out)) << c.Name;
  }
  // Without -s the thumbnail is 256 pixels high for a tall page.
  EXPECT_EQ(RunProgram(BRIVELL_THUMBNAILER, {book, out}).ExitCode, 0);
  // The default size is 256, and the 50 x 80 green page is taller than it is wide, so its height
  // reaches 256.
  EXPECT_EQ(ReadPng(out).Height(), 256);
}

}  // namespace
}  // namespace brivell::thumb::test
