// The renderer driven directly over its pipes: exact bytes of every reply.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "PdfFixtures.h"
#include "TestSupport.h"
#include "brivellutils/ImageDecode.h"

namespace brivell {
namespace {

using testing::LE32;
using testing::OpenMessage;
using testing::RenderMessage;
using testing::TRendererProcess;

// The inverse of LE32: the bytes FC FF FF FF give -4.
int32_t GetLE32(const std::vector<uint8_t>& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                 uint32_t(b[at + 3]) << 24);
}

// Reads page-size records up to and including the closing (0, 0) record.
std::vector<std::pair<int32_t, int32_t>> ReadSizes(TRendererProcess& r) {
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (;;) {
    const auto rec = r.Read(8);
    if (rec.size() != 8) return sizes;
    const int32_t w = GetLE32(rec, 0), h = GetLE32(rec, 4);
    if (w == 0 || h == 0) {
      EXPECT_EQ(rec, std::vector<uint8_t>(8, 0)) << "the closing record is (0, 0)";
      return sizes;
    }
    sizes.emplace_back(w, h);
  }
}

// One Rendered page reply: the BMP bytes, empty for a zero-length reply.
std::vector<uint8_t> ReadPage(TRendererProcess& r) {
  const auto head = r.Read(4);
  if (head.size() != 4) return {};
  const int32_t length = GetLE32(head, 0);
  EXPECT_GE(length, 0);
  // A negative length fails the EXPECT above and is then treated like a refusal.
  if (length <= 0) return {};
  return r.Read(size_t(length));
}

void ExpectCleanExit(TRendererProcess& r) {
  // Closing the input is the renderer's cue to exit. Because standard error shares the output
  // pipe, any stray text after the last reply shows up here.
  r.CloseInput();
  EXPECT_TRUE(r.ReadToEnd().empty()) << "nothing after the last reply";
  const int status = r.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(TavrinProtocolTest, PageSizesAt150DpiInDisplayedOrientation) {
  testing::TTempDir dir;
  ASSERT_TRUE(testing::MixedPages().WriteFile(dir / "mixed.pdf"));
  TRendererProcess r;
  r.Write(OpenMessage(dir / "mixed.pdf"));
  // Five records of 8 bytes: four pages, then the closing record. 288 points at 150 dpi give 600
  // and 432 give 900. The page turned 90 degrees swaps its sides, while the one turned 180 keeps
  // 1275 x 1650.
  const auto reply = r.Read(5 * 8);
  EXPECT_EQ(reply, LE32({600, 900, 900, 600, 900, 600, 1275, 1650, 0, 0}));
  ExpectCleanExit(r);
}

TEST(TavrinProtocolTest, RendersExactlyTheRequestedSizeAsATopDownBmp) {
  testing::TTempDir dir;
  ASSERT_TRUE(testing::Quadrants().WriteFile(dir / "q.pdf"));
  TRendererProcess r;
  r.Write(OpenMessage(dir / "q.pdf"));
  ASSERT_EQ(ReadSizes(r), (std::vector<std::pair<int32_t, int32_t>>{{300, 200}}));
  // Not the page's own proportions: the reply still has exactly this size.
  r.Write(RenderMessage(0, 123, 77));
  const auto bmp = ReadPage(r);
  // A 54-byte header, then 4 bytes per pixel with no padding.
  ASSERT_EQ(bmp.size(), 54u + 123u * 77u * 4u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(GetLE32(bmp, 2), int32_t(bmp.size()));
  EXPECT_EQ(GetLE32(bmp, 10), 54);
  EXPECT_EQ(GetLE32(bmp, 18), 123);
  // Offsets 2, 10 and 18 hold the file size, the pixel offset and the width. A negative height at
  // offset 22 marks rows stored top-down.
  EXPECT_EQ(GetLE32(bmp, 22), -77);
  TBitmap32 b;
  DecodeImage(b, bmp);
  EXPECT_EQ(b.Width(), 123);
  EXPECT_EQ(b.Height(), 77);
  ExpectCleanExit(r);
}

TEST(TavrinProtocolTest, ColourLayoutFollowsThePageRotation) {
  struct TCase {
    const char* Name;
    int Rotate;
    int32_t Width, Height;
    uint32_t TopLeft, TopRight, BottomLeft, BottomRight;
  };
  const TCase cases[] = {
      {"upright", 0, 300, 200, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF},
      {"turned right", 90, 200, 300, 0xFF0000FF, 0xFFFF0000, 0xFFFFFFFF, 0xFF00FF00},
      {"upside down", 180, 300, 200, 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000},
      {"turned left", 270, 200, 300, 0xFF00FF00, 0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF},
  };
  testing::TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(testing::Quadrants(c.Rotate).WriteFile(dir / "q.pdf"));
    TRendererProcess r;
    r.Write(OpenMessage(dir / "q.pdf"));
    ASSERT_EQ(ReadSizes(r), (std::vector<std::pair<int32_t, int32_t>>{{c.Width, c.Height}}));
    r.Write(RenderMessage(0, c.Width, c.Height));
    const auto bmp = ReadPage(r);
    TBitmap32 b;
    DecodeImage(b, bmp);
    ASSERT_EQ(b.Width(), c.Width);
    ASSERT_EQ(b.Height(), c.Height);
    // The 10-pixel inset keeps each sample inside its quadrant, away from edges and the centre
    // lines. For example, turning 90 degrees brings blue from the bottom-left to the top-left.
    const int32_t m = 10;
    EXPECT_EQ(b.Pixel(m, m), c.TopLeft);
    EXPECT_EQ(b.Pixel(c.Width - m, m), c.TopRight);
    EXPECT_EQ(b.Pixel(m, c.Height - m), c.BottomLeft);
    EXPECT_EQ(b.Pixel(c.Width - m, c.Height - m), c.BottomRight);
    ExpectCleanExit(r);
  }
}

TEST(TavrinProtocolTest, RefusedRequestsGetAZeroLengthReplyAndServingGoesOn) {
  struct TCase {
    const char* Name;
    int32_t Page, Width, Height;
  };
  const TCase cases[] = {
      {"negative page", -1, 10, 10},
      {"page past the end", 3, 10, 10},
      {"zero width", 0, 0, 10},
      {"zero height", 0, 10, 0},
      {"negative width", 0, -5, 10},
      {"negative height", 0, 10, -5},
      {"above the pixel limit", 0, 32768, 8193},
      {"largest int sizes", 0, INT32_MAX, INT32_MAX},
  };
  testing::TTempDir dir;
  ASSERT_TRUE(testing::PlainPages(3).WriteFile(dir / "p.pdf"));
  TRendererProcess r;
  r.Write(OpenMessage(dir / "p.pdf"));
  ASSERT_EQ(ReadSizes(r).size(), 3u);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    r.Write(RenderMessage(c.Page, c.Width, c.Height));
    EXPECT_EQ(r.Read(4), LE32({0}));
    // After each refusal, a valid 6 x 8 request shows the renderer still serves and the stream is
    // still in step.
    r.Write(RenderMessage(2, 6, 8));
    EXPECT_EQ(ReadPage(r).size(), 54u + 6 * 8 * 4);
  }
  ExpectCleanExit(r);
}

TEST(TavrinProtocolTest, FilesWithoutPagesGiveOnlyTheClosingRecord) {
  testing::TTempDir dir;
  tools::TPdfWriter empty;
  ASSERT_TRUE(empty.WriteFile(dir / "empty.pdf"));
  tools::TPdfWriter locked = testing::PlainPages(2);
  locked.FLocked = true;
  ASSERT_TRUE(locked.WriteFile(dir / "locked.pdf"));
  testing::WriteFile(dir / "text.pdf", std::string("just some text, not a document\n"));
  testing::WriteFile(dir / "zero.pdf", std::string());

  struct TCase {
    const char* Name;
    std::vector<uint8_t> Open;
  };
  // A length prefix of -4, with no path bytes after it.
  std::vector<uint8_t> badLength = LE32({-4});
  const TCase cases[] = {
      {"no pages", OpenMessage(dir / "empty.pdf")},
      {"encrypted with an unknown password", OpenMessage(dir / "locked.pdf")},
      {"not a PDF", OpenMessage(dir / "text.pdf")},
      {"empty file", OpenMessage(dir / "zero.pdf")},
      {"missing file", OpenMessage(dir / "absent.pdf")},
      {"a folder", OpenMessage(dir.Path())},
      {"empty path", OpenMessage("")},
      {"negative path length", badLength},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRendererProcess r;
    r.Write(c.Open);
    // Eight zero bytes are only the closing record. A render request for page 0 must then be
    // refused with a zero length, not end the renderer.
    EXPECT_EQ(r.Read(8), std::vector<uint8_t>(8, 0));
    r.Write(RenderMessage(0, 10, 10));
    EXPECT_EQ(r.Read(4), LE32({0}));
    ExpectCleanExit(r);
  }
}

TEST(TavrinProtocolTest, TruncatedFileKeepsTheStreamWellFormed) {
  testing::TTempDir dir;
  const std::string whole = testing::PlainPages(5).Write();
  // The file is cut at one third, at two thirds and 30 bytes short. Up to 5 pages may be
  // recovered, and each must render at full size or be refused cleanly.
  for (const size_t keep : {whole.size() / 3, whole.size() * 2 / 3, whole.size() - 30}) {
    SCOPED_TRACE(keep);
    testing::WriteFile(dir / "cut.pdf", whole.substr(0, keep));
    TRendererProcess r;
    r.Write(OpenMessage(dir / "cut.pdf"));
    const auto sizes = ReadSizes(r);
    EXPECT_LE(sizes.size(), 5u);
    for (size_t i = 0; i < sizes.size(); ++i) {
      r.Write(RenderMessage(int32_t(i), 30, 40));
      const auto bmp = ReadPage(r);
      if (!bmp.empty()) {
        EXPECT_EQ(bmp.size(), 54u + 30 * 40 * 4);
      }
    }
    ExpectCleanExit(r);
  }
}

TEST(TavrinProtocolTest, NonAsciiPathAndManyPages) {
  testing::TTempDir dir;
  const std::string name = dir / "B\xC3\xA4nde \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x9A.pdf";
  ASSERT_TRUE(testing::PlainPages(300).WriteFile(name));
  TRendererProcess r;
  r.Write(OpenMessage(name));
  const auto sizes = ReadSizes(r);
  ASSERT_EQ(sizes.size(), 300u);
  for (const auto& s : sizes) EXPECT_EQ(s, (std::pair<int32_t, int32_t>{600, 800}));
  // The last of the 300 pages has the 0-based index 299.
  r.Write(RenderMessage(299, 60, 80));
  EXPECT_EQ(ReadPage(r).size(), 54u + 60 * 80 * 4);
  ExpectCleanExit(r);
}

TEST(TavrinProtocolTest, InputEndingMidRequestEndsTheRenderer) {
  testing::TTempDir dir;
  ASSERT_TRUE(testing::PlainPages(1).WriteFile(dir / "p.pdf"));
  TRendererProcess r;
  r.Write(OpenMessage(dir / "p.pdf"));
  ASSERT_EQ(ReadSizes(r).size(), 1u);
  // Eight of the 12 bytes of a render message. The renderer must exit with status 0 and write
  // nothing.
  r.Write(LE32({0, 10}));  // a request cut short
  ExpectCleanExit(r);
}

}  // namespace
}  // namespace brivell
