// Damaged archives and shortcuts: thousands of seeded mutations of valid files must each end
// in pages or a clean failure, never a crash or a hang (run under the sanitizers too).
#include <gtest/gtest.h>

#include <random>

#include "RarWriter.h"
#include "TestSupport.h"
#include "base/Errors.h"
#include "sources/RarArchive.h"
#include "sources/ShellLink.h"

namespace brivell {
namespace {

using TBytes = std::vector<uint8_t>;

TBytes Mutate(const TBytes& In, std::mt19937& Rng) {
  TBytes b = In;
  switch (Rng() % 4) {
    case 0:  // flip a few bytes
      for (int k = 0, n = 1 + int(Rng() % 4); k < n; ++k)
        b[Rng() % b.size()] ^= uint8_t(1 + Rng() % 255);
      break;
    case 1:  // truncate
      b.resize(Rng() % b.size());
      break;
    case 2:  // set a byte to an extreme value
      b[Rng() % b.size()] = (Rng() & 1) ? 0xFF : 0x00;
      break;
    default:  // duplicate a slice
      if (b.size() > 8) {
        const size_t at = Rng() % (b.size() - 4);
        b.insert(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at),
                 b.begin() + std::ptrdiff_t(at + 4));
      }
      break;
  }
  return b;
}

TEST(DamagedInputTest, MutatedRarArchivesFailCleanly) {
  const std::vector<testing::TRarEntry> entries = {
      {"b/2.png", testing::MakePng(3, 3)}, {"readme.txt", {'h', 'i'}}, {"1.jpg", TBytes(300, 7)}};
  testing::TTempDir dir;
  std::mt19937 rng(20261213);
  for (int version : {4, 5}) {
    const TBytes good = testing::WriteRar(version, entries);
    for (int i = 0; i < 400; ++i) {
      const std::string path = dir / "m.cbr";
      testing::WriteFile(path, Mutate(good, rng));
      testing::TFakeContext context;
      TRar5Archive archive(context, path);
      archive.LoadPicturesStream(1, {});
      EXPECT_LE(context.Book.size(), 2u);
      EXPECT_LE(context.Errors.size(), 1u);
      EXPECT_EQ(context.ScopeDepth, 0);
      TBitmap32 bitmap;
      try {
        archive.GetFirstImage(bitmap, {});
      } catch (const EBrivellError&) {
        // a damaged page fails to decode: the caller shows no preview
      }
    }
  }
}

TEST(DamagedInputTest, MutatedShortcutsRaiseOrResolve) {
  // A link with an ID list, link information and a relative path.
  TBytes link(0x4C, 0);
  link[0] = 0x4C;
  const uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  std::copy(clsid, clsid + 16, link.begin() + 4);
  link[0x14] = 0x01 | 0x02 | 0x08 | 0x80;
  link.insert(link.end(), {6, 0, 4, 0, 1, 2, 0, 0});
  const std::string base = "/books/";
  const uint32_t infoSize = 0x1C + uint32_t(base.size()) + 2;
  for (uint32_t v : {infoSize, 0x1Cu, 1u, 0u, 0x1Cu, 0u, 0x1Cu + uint32_t(base.size()) + 1})
    for (int k = 0; k < 4; ++k) link.push_back(uint8_t(v >> (8 * k)));
  link.insert(link.end(), base.begin(), base.end());
  link.insert(link.end(), {0, 0, 3, 0, 'a', 0, '.', 0, 'z', 0});
  ASSERT_EQ(ParseShellLink(link, "/l/"), "/books/");
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    const TBytes m = Mutate(link, rng);
    try {
      const std::string target = ParseShellLink(m, "/l/");
      EXPECT_FALSE(target.empty());
    } catch (const EBrivellError&) {
    }
  }
}

}  // namespace
}  // namespace brivell
