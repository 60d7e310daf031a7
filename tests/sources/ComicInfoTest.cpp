// The ComicInfo.xml reader: the manga flag, and files that are damaged, oversized or try to
// make the reader expand entities.

#include <gtest/gtest.h>

#include <string>

#include "sources/ComicInfo.h"

namespace brivell {
namespace {

TComicInfo Parse(const std::string& Xml) {
  return ParseComicInfo({reinterpret_cast<const uint8_t*>(Xml.data()), Xml.size()});
}

// Each row gives a document, whether it parses, the <Manga> text expected (compared only when
// valid) and whether the book reads right to left.
TEST(ComicInfoTest, MangaFieldAndDamage) {
  const struct {
    const char* Name;
    std::string Xml;
    bool Valid;
    // nullptr means the field must be absent, while "" means it is present but empty.
    const char* Manga;  // nullptr: no <Manga>
    bool RightToLeft;
  } cases[] = {
      {"right to left",
       "<?xml version=\"1.0\"?>\n<ComicInfo xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
       " xmlns:xsd='http://www.w3.org/2001/XMLSchema'>\n  <Series>A &amp; B</Series>\n"
       "  <Manga>YesAndRightToLeft</Manga>\n</ComicInfo>\n",
       true, "YesAndRightToLeft", true},
      {"byte order mark and spaces",
       "\xEF\xBB\xBF<ComicInfo><Manga>\n YesAndRightToLeft \n</Manga></ComicInfo>", true,
       "YesAndRightToLeft", true},
      {"manga left to right", "<ComicInfo><Manga>Yes</Manga></ComicInfo>", true, "Yes", false},
      {"not a manga", "<ComicInfo><Manga>No</Manga></ComicInfo>", true, "No", false},
      {"unknown", "<ComicInfo><Manga>Unknown</Manga></ComicInfo>", true, "Unknown", false},
      {"other case", "<ComicInfo><Manga>yesandrighttoleft</Manga></ComicInfo>", true,
       "yesandrighttoleft", false},
      {"no manga field", "<ComicInfo><Title>x</Title></ComicInfo>", true, nullptr, false},
      {"empty manga", "<ComicInfo><Manga/></ComicInfo>", true, "", false},
      {"manga deeper down",
       "<ComicInfo><Pages><Manga>YesAndRightToLeft</Manga></Pages></ComicInfo>", true, nullptr,
       false},
      {"comments, cdata and references",
       "<!-- made by hand --><ComicInfo><Manga><![CDATA[YesAnd]]>Right&#84;o&#x4C;eft</Manga>"
       "</ComicInfo>",
       true, "YesAndRightToLeft", true},
      {"plain doctype",
       "<!DOCTYPE ComicInfo><ComicInfo><Manga>YesAndRightToLeft</Manga></ComicInfo>", true,
       "YesAndRightToLeft", true},
      {"internal subset",
       "<!DOCTYPE ComicInfo [<!ENTITY m \"YesAndRightToLeft\">]>"
       "<ComicInfo><Manga>&m;</Manga></ComicInfo>",
       false, nullptr, false},
      {"undeclared entity", "<ComicInfo><Manga>&m;</Manga></ComicInfo>", false, nullptr, false},
      {"unclosed", "<ComicInfo><Manga>YesAndRightToLeft</Manga>", false, nullptr, false},
      {"crossed tags", "<ComicInfo><Manga>YesAndRightToLeft</ComicInfo></Manga>", false, nullptr,
       false},
      {"cut in a tag", "<ComicInfo><Manga>YesAndRightToLeft</Manga></Comi", false, nullptr, false},
      {"other root", "<Book><Manga>YesAndRightToLeft</Manga></Book>", false, nullptr, false},
      {"two roots", "<ComicInfo/><ComicInfo><Manga>YesAndRightToLeft</Manga></ComicInfo>", false,
       nullptr, false},
      {"text outside", "junk<ComicInfo><Manga>YesAndRightToLeft</Manga></ComicInfo>", false,
       nullptr, false},
      {"empty", "", false, nullptr, false},
      {"bad attribute", "<ComicInfo a=b><Manga>YesAndRightToLeft</Manga></ComicInfo>", false,
       nullptr, false},
      {"reference to nothing", "<ComicInfo><Manga>&#0;</Manga></ComicInfo>", false, nullptr, false},
  };
  // SCOPED_TRACE names the row in any failure inside the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TComicInfo info = Parse(c.Xml);
    EXPECT_EQ(info.Valid, c.Valid);
    // Invalid documents have no Manga value to check, but ReadsRightToLeft is still checked and
    // must be false for them.
    if (c.Valid) {
      ASSERT_EQ(info.Manga.has_value(), c.Manga != nullptr);
      if (c.Manga) {
        EXPECT_EQ(*info.Manga, c.Manga);
      }
    }
    // The rows show right to left only for exactly YesAndRightToLeft, after trimming, from a
    // direct child of the root of a valid document.
    EXPECT_EQ(ReadsRightToLeft(info), c.RightToLeft);
  }
}

// big is exactly kMaxComicInfoBytes long with the padding inside <Notes>, so it is accepted; one
// more byte makes it too large.
TEST(ComicInfoTest, SizeAndDepthAreCapped) {
  const std::string head = "<ComicInfo><Manga>YesAndRightToLeft</Manga><Notes>";
  const std::string tail = "</Notes></ComicInfo>";
  std::string big = head + std::string(kMaxComicInfoBytes - head.size() - tail.size(), 'x') + tail;
  EXPECT_TRUE(ReadsRightToLeft(Parse(big)));
  // The byte goes in right after head, inside the padding, so the document stays well formed and
  // only its size changes.
  big.insert(head.size(), "x");
  EXPECT_FALSE(Parse(big).Valid);

  // 100 nested <a> inside the root, with the <Manga> still readable, must be refused for depth
  // alone.
  std::string deep = "<ComicInfo><Manga>YesAndRightToLeft</Manga>";
  for (int i = 0; i < 100; ++i) deep += "<a>";
  for (int i = 0; i < 100; ++i) deep += "</a>";
  EXPECT_FALSE(Parse(deep + "</ComicInfo>").Valid);
}

// The name test ignores case and takes the last part after / or \.
TEST(ComicInfoTest, NamesAnywhereInAnyCase) {
  for (const char* n :
       {"ComicInfo.xml", "comicinfo.XML", "Book 1/ComicInfo.xml", "a\\ComicInfo.xml"})
    EXPECT_TRUE(IsComicInfoName(n)) << n;
  // A longer or shorter name, or an empty one, is not a ComicInfo name even when it contains the
  // word.
  for (const char* n : {"ComicInfo.xml.bak", "MyComicInfo.xml", "ComicInfo", ""})
    EXPECT_FALSE(IsComicInfoName(n)) << n;
}

}  // namespace
}  // namespace brivell
