// Writes the seed corpus of the fuzz targets into the folder given as the only argument
// (normally fuzz/corpus): small images from the project's own encoders, archives from
// libarchive's writers and the RAR test writer, catalogues, shell links, JSON texts and
// stream scripts. Every file stays well under a few KB.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "MoWriter.h"
#include "RarWriter.h"
#include "brivellutils/ImageCodecs.h"
#include "brivellutils/ImageDecode.h"

namespace {

using namespace brivell;
using TBytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Set by main before MakeSeeds runs; every Save builds its path from it.
fs::path gRoot;

// Each target gets its own folder, created on demand, holding files named "seed-" plus Name. An
// existing seed is overwritten. A failed write throws, which main turns into exit code 1.
void Save(const std::string& Target, const std::string& Name, const TBytes& Bytes) {
  fs::create_directories(gRoot / Target);
  std::ofstream out(gRoot / Target / ("seed-" + Name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  if (!out) throw std::runtime_error("cannot write seed " + Name);
}

// Several targets read a selector byte first; this puts that byte in front of the payload.
TBytes Prefixed(uint8_t First, const TBytes& Rest) {
  TBytes b{First};
  b.insert(b.end(), Rest.begin(), Rest.end());
  return b;
}

// The bytes of S without a terminator. Zero bytes inside S are kept only when S was built with an
// explicit length.
TBytes Text(const std::string& S) {
  return TBytes(S.begin(), S.end());
}

// A small picture with a gradient and a transparent corner.
void Paint(TBitmap32& bmp, int W, int H, uint32_t Tint) {
  bmp.SetSize(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Opaque pixel with Tint ORed in, green rising with x and blue with y. With W = 8, x = 7
      // gives 7 * 255 / 8 = 223.
      uint32_t c = 0xFF000000u | Tint | uint32_t(x * 255 / W) << 8 | uint32_t(y * 255 / H);
      // The 2 by 2 top-left corner becomes 0, fully transparent, so decoders see alpha.
      if (x < 2 && y < 2) c = 0;
      bmp.SetPixel(x, y, c);
    }
}

TBytes Encode(TImageType Type, int W = 8, int H = 6) {
  TBitmap32 bmp;
  Paint(bmp, W, H, 0x400000);
  TBytes out;
  // Throws when EncodeImage reports failure, so a build without that encoder stops the whole run.
  if (!EncodeImage(bmp, Type, out)) throw std::runtime_error("encoder missing");
  return out;
}

TBytes Animation(bool WebP) {
  TBitmap32Frames frames;
  for (int k = 0; k < 2; ++k) {
    TBitmap32Frame& frame = frames.Add();
    // Two 6 by 5 frames with different tints and 100 delay each, so the decoder must keep them
    // apart.
    Paint(frame, 6, 5, k ? 0x800000 : 0x200000);
    frame.FDelay = 100;
  }
  TBytes out;
  if (WebP)
    EncodeWebPFrames(frames, out);
  else
    EncodeGifFrames(frames, out);
  return out;
}

struct TEntry {
  std::string Name;
  TBytes Data;
};

// An archive written by libarchive in memory: format as archive_write_set_format_by_name
// names it, filter as archive_write_add_filter_by_name ("" for none).
TBytes WriteArchive(const char* Format, const char* Filter, const std::vector<TEntry>& Entries) {
  archive* a = archive_write_new();
  if (archive_write_set_format_by_name(a, Format) != ARCHIVE_OK ||
      (*Filter && archive_write_add_filter_by_name(a, Filter) != ARCHIVE_OK))
    throw std::runtime_error(archive_error_string(a));
  // Without this, libarchive pads the last block, and tar output would grow to a full block
  // instead of staying a few KB.
  archive_write_set_bytes_in_last_block(a, 1);
  // Output goes into a fixed 1 MiB buffer; used receives the count actually written.
  std::vector<char> buffer(1 << 20);
  size_t used = 0;
  if (archive_write_open_memory(a, buffer.data(), buffer.size(), &used) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a));
  for (const auto& e : Entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.Name.c_str());
    archive_entry_set_size(entry, la_int64_t(e.Data.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    if (archive_write_header(a, entry) != ARCHIVE_OK ||
        archive_write_data(a, e.Data.data(), e.Data.size()) < 0)
      throw std::runtime_error(archive_error_string(a));
    // Each entry is freed after its header and data are written, so only one exists at a time.
    archive_entry_free(entry);
  }
  if (archive_write_close(a) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
  archive_write_free(a);
  // Only the used bytes are copied, not the whole buffer.
  return TBytes(buffer.begin(), buffer.begin() + std::ptrdiff_t(used));
}

// Little-endian; Put32 writes the low half first, so 0x4C becomes 4C 00 00 00.
void Put16(TBytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(TBytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A shell link with link information (local base path + suffix, ANSI and optionally
// Unicode) and/or a Unicode relative path.
TBytes ShellLink(const std::string& Base, const std::string& Suffix, bool Wide,
                 const std::string& Relative) {
  TBytes b;
  Put32(b, 0x4C);
  const uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  b.insert(b.end(), clsid, clsid + 16);
  // 0x02 marks the link-information block written below and 0x08 the relative path; each flag is
  // set only when that part is written.
  uint32_t flags = 0x80 | 0x01;  // Unicode strings, an ID list
  if (!Base.empty()) flags |= 0x02;
  if (!Relative.empty()) flags |= 0x08;
  Put32(b, flags);
  // Zero-fills the rest of the fixed header up to 0x4C, the header size written first.
  b.resize(0x4C, 0);
  Put16(b, 6);  // ID list: one 4-byte item and the terminator
  // One item: its 2-byte size 4 counts its own size field plus two data bytes. Two zero bytes end
  // the list, 6 bytes in all.
  b.insert(b.end(), {4, 0, 0xAA, 0xBB, 0, 0});
  if (!Base.empty()) {
    // Seven 4-byte fields make 0x1C. The two Unicode offsets add 8, giving 0x24.
    const uint32_t header = Wide ? 0x24 : 0x1C;
    TBytes tail;
    const uint32_t volumeOff = header;
    // 17 (0x11) bytes: four 4-byte fields and one empty label byte, which the label offset 0x10
    // (16) points to.
    Put32(tail, 0x11);  // volume id: size, drive type, serial, label offset, empty label
    Put32(tail, 3);
    Put32(tail, 0x1234);
    Put32(tail, 0x10);
    tail.push_back(0);
    // Offsets count from the start of the link-information block. With "/books/" and no Unicode,
    // baseOff = 0x1C + 17 = 45 and suffixOff = 45 + 7 + 1 = 53.
    const uint32_t baseOff = header + uint32_t(tail.size());
    tail.insert(tail.end(), Base.begin(), Base.end());
    tail.push_back(0);
    const uint32_t suffixOff = header + uint32_t(tail.size());
    tail.insert(tail.end(), Suffix.begin(), Suffix.end());
    tail.push_back(0);
    uint32_t baseWideOff = 0, suffixWideOff = 0;
    if (Wide) {
      baseWideOff = header + uint32_t(tail.size());
      // Each char's byte becomes one 16-bit unit, so only ASCII text comes out as the same
      // characters.
      for (char c : Base) Put16(tail, uint8_t(c));
      Put16(tail, 0);
      suffixWideOff = header + uint32_t(tail.size());
      for (char c : Suffix) Put16(tail, uint8_t(c));
      Put16(tail, 0);
    }
    // The block's total size, header plus everything in tail.
    Put32(b, header + uint32_t(tail.size()));
    Put32(b, header);
    Put32(b, 1);  // VolumeIDAndLocalBasePath
    Put32(b, volumeOff);
    Put32(b, baseOff);
    Put32(b, 0);
    Put32(b, suffixOff);
    if (Wide) {
      Put32(b, baseWideOff);
      Put32(b, suffixWideOff);
    }
    b.insert(b.end(), tail.begin(), tail.end());
  }
  if (!Relative.empty()) {
    // A character count in 16-bit units, then the characters, with no terminator.
    Put16(b, uint32_t(Relative.size()));
    for (char c : Relative) Put16(b, uint8_t(c));
  }
  Put32(b, 0);  // no extra data blocks
  return b;
}

// A pooled-stream script (see pooled_stream_fuzzer.cpp): page size, then operations.
TBytes Script(std::initializer_list<uint8_t> Ops) {
  return TBytes(Ops);
}

void MakeSeeds() {
  // Each image is encoded once and reused by several targets below.
  const TBytes png = Encode(TImageType::itPng), jpeg = Encode(TImageType::itJpeg),
               bmp = Encode(TImageType::itBmp), tiff = Encode(TImageType::itTiff),
               gif = Encode(TImageType::itGif), gifAnim = Animation(false),
               webpAnim = Animation(true);

  Save("image_frames", "png", png);
  Save("image_frames", "jpeg", jpeg);
  Save("image_frames", "bmp", bmp);
  Save("image_frames", "tiff", tiff);
  Save("image_frames", "gif", gif);
  Save("image_frames", "gif-animated", gifAnim);

  Save("webp_frames", "animated", webpAnim);
  {
    TBitmap32Frames one;
    Paint(one.Add(), 5, 4, 0x100000);
    TBytes still;
    EncodeWebPFrames(one, still);
    Save("webp_frames", "still", still);
  }

  // AVIF, JPEG XL and HEIF: small stills with alpha, deeper samples and animations.
  TBytes avif, avifAnim, jxl, jxlAnim, heif;
  {
    TBitmap32Frames one, two;
    Paint(one.Add(), 6, 5, 0x200000);
    Paint(two.Add(), 6, 5, 0x300000);
    Paint(two.Add(), 6, 5, 0x400000);
    two[0].FDelay = 40;
    two[1].FDelay = 60;
    // A half-transparent pixel (alpha 0x80) in the second frame; the HEIF seed is made from that
    // frame too.
    two[1].SetPixel(0, 0, 0x80102030);
    EncodeAvifFrames(one, avif);
    EncodeAvifFrames(two, avifAnim);
    EncodeJxlFrames(one, jxl);
    EncodeJxlFrames(two, jxlAnim);
    codec::EncodeHeifSamples(codec::SamplesOf(two[1]), heif);
    codec::TSampleImage deep = codec::SamplesOf(one[0]);
    deep.Bits = 10;
    // Maps each sample v to v * 4 + 3, for example 255 to 1023 and 0 to 3, after Bits is set to
    // 10.
    for (uint16_t& v : deep.Rgba) v = uint16_t(v * 4 + 3);
    TBytes avif10, jxl10, heif10;
    codec::EncodeAvifSamples({&deep, 1}, true, avif10);
    codec::EncodeJxlSamples({&deep, 1}, jxl10);
    codec::EncodeHeifSamples(deep, heif10);
    Save("avif_image", "10-bit", avif10);
    Save("jxl_image", "10-bit", jxl10);
    Save("heif_image", "10-bit", heif10);
  }
  Save("avif_image", "still", avif);
  Save("avif_image", "sequence", avifAnim);
  Save("jxl_image", "still", jxl);
  Save("jxl_image", "animated", jxlAnim);
  Save("heif_image", "alpha", heif);

  // image_size: the first byte is the type (TImageType order).
  Save("image_size", "png", Prefixed(uint8_t(TImageType::itPng), png));
  Save("image_size", "jpeg", Prefixed(uint8_t(TImageType::itJpeg), jpeg));
  Save("image_size", "gif", Prefixed(uint8_t(TImageType::itGif), gif));
  Save("image_size", "bmp", Prefixed(uint8_t(TImageType::itBmp), bmp));
  // The animated WebP serves as this target's WebP seed.
  Save("image_size", "webp", Prefixed(uint8_t(TImageType::itWebP), webpAnim));
  Save("image_size", "tiff", Prefixed(uint8_t(TImageType::itTiff), tiff));
  Save("image_size", "avif", Prefixed(uint8_t(TImageType::itAvif), avif));
  Save("image_size", "jxl", Prefixed(uint8_t(TImageType::itJxl), jxlAnim));
  Save("image_size", "heif", Prefixed(uint8_t(TImageType::itHeif), heif));

  Save("json", "settings",
       Text(R"({"fit": 72, "zoom": 1.5, "name": "Book \u00e9\n", "list": [true, false, null]})"));
  // Unquoted keys, single quotes and text after the value exercise the parser's lenient paths.
  Save("json", "lenient", Text(R"({fit: 'single', nested: {a: [1, -2.5e3, "x"]}} trailing)"));
  Save("json", "numbers",
       Text("[0, -0, 1e308, 123456789012345678901234567890, 0.1, -1.0e-7, 9223372036854775807]"));
  Save("json", "string", Text(R"("tab\t quote\" slash\/ \ud83d\ude00")"));

  // The "" entry is the catalogue header, and the mo_file fuzzer looks up "" and "Open" directly.
  const std::map<std::string, std::string> catalogue = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"},
      {"Error when loading file %s", "Erreur au chargement du fichier %s"},
      {"Open", "Ouvrir"},
      {"Next page", "Page suivante"}};
  // The same catalogue in both byte orders.
  Save("mo_file", "little-endian", test::MakeMo(catalogue, false));
  Save("mo_file", "big-endian", test::MakeMo(catalogue, true));

  Save("shell_link", "local-base", ShellLink("/books/", "vol1.cbz", false, ""));
  Save("shell_link", "unicode-base", ShellLink("/books/", "vol2.cbr", true, ""));
  Save("shell_link", "relative", ShellLink("", "", false, "..\\comics\\book.cbz"));

  // format_detect: the first byte picks the name (see format_detect_fuzzer.cpp).
  Save("format_detect", "rar", Prefixed(1, Text(std::string("Rar!\x1a\x07\x01\x00", 8))));
  Save("format_detect", "zip", Prefixed(2, Text(std::string("PK\x03\x04\x14\x00\x00\x00", 8))));
  Save("format_detect", "7z", Prefixed(3, Text(std::string("7z\xbc\xaf\x27\x1c\x00\x04", 8))));
  Save("format_detect", "cab", Prefixed(0, Text("MSCF\0\0\0\0")));
  Save("format_detect", "pdf", Prefixed(10, Text("%PDF-1.4\n")));

  // pooled_stream: page size 3; write 5 bytes, seek to 1, read 4, set size 2, check.
  Save("pooled_stream", "basic", Script({3, 0, 5, 1, 2, 3, 4, 5, 2, 1, 0, 0, 1, 4, 3, 2, 0, 6}));
  // page size 8; seek past the end, write, copy out and in, clear, check.
  Save("pooled_stream", "gap", Script({8, 2, 20, 0, 0, 0, 3, 9, 8, 7, 5, 4, 6, 4, 6}));

  const std::vector<testing::TRarEntry> rarEntries = {{"pages/", {}, true},
                                                      {"pages/01.png", png},
                                                      {"notes.txt", Text("hello")},
                                                      {"pages/02.gif", gif}};
  Save("rar_archive", "rar4", testing::WriteRar(4, rarEntries));
  Save("rar_archive", "rar5", testing::WriteRar(5, rarEntries));
  Save("rar_archive", "rar4-encrypted", testing::WriteRar(4, {{"1.png", png, false, true}}));

  // seven_archive: the first byte picks format and name (see seven_archive_fuzzer.cpp).
  const std::vector<TEntry> pages = {
      {"02.png", png}, {"01.bmp", bmp}, {"readme.txt", Text("notes")}};
  const TBytes zip = WriteArchive("zip", "", pages);
  // Selector indexes kFormats of seven_archive_fuzzer.cpp modulo 16. Here 0, 1 and 2 give
  // book.cbz, book.cb7 and book.cbt.
  Save("seven_archive", "zip", Prefixed(0, zip));
  Save("seven_archive", "7z", Prefixed(1, WriteArchive("7zip", "", pages)));
  Save("seven_archive", "tar", Prefixed(2, WriteArchive("ustar", "", pages)));
  // "raw" with a filter stores a single payload, here the zip; selector 6 names the file
  // book.cbz.gz.
  Save("seven_archive", "zip-gz", Prefixed(6, WriteArchive("raw", "gzip", {{"book.cbz", zip}})));
  // Selector 14 names the file book.tar.gz.
  Save("seven_archive", "tar-gz", Prefixed(14, WriteArchive("ustar", "gzip", pages)));
  Save("seven_archive", "zip-bz2", Prefixed(7, WriteArchive("raw", "bzip2", {{"book.cbz", zip}})));
  // Selector 15 names the file book.cbr.bz2, whose payload is a RAR5 archive.
  Save(
      "seven_archive", "rar-bz2",
      Prefixed(15, WriteArchive("raw", "bzip2", {{"book.cbr", testing::WriteRar(5, rarEntries)}})));
}

}  // namespace

int main(int argc, char** argv) {
  // Exit codes: 2 for wrong usage, 1 when any std::exception escapes seed writing, 0 on success.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  gRoot = argv[1];
  try {
    MakeSeeds();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
