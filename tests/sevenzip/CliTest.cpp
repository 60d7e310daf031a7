// brivell-cli list on books of all eight 7-Zip formats, as a person would run it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestUtil.h"

#ifdef BRIVELL_CLI

namespace brivell::sevenzip::test {
namespace {

// The path column of each line brivell-cli printed.
std::vector<std::string> ListedPaths(const std::string& Output) {
  std::vector<std::string> r;
  std::istringstream in(Output);
  // Each line keeps the text after its last tab; a line with no tab makes rfind return npos, which
  // plus one wraps to 0, so the whole line is kept.
  std::string line;
  while (std::getline(in, line)) r.push_back(line.substr(line.rfind('\t') + 1));
  return r;
}

TEST(SevenZipCli, ListReadsAllEightFormats) {
  TTempDir dir;
  WriteFile(dir.Path() / "a/9.png", TinyPng(1));
  WriteFile(dir.Path() / "b/1.png", TinyPng(2));
  // No archiver is run for LZH: the prepared book from the test data is copied in.
  std::filesystem::copy_file(std::string(BRIVELL_TEST_DATA) + "/lzh/book.lzh",
                             dir.Path() / "l.lzh");
  // The tools are chained with &&, so any missing or failing archiver fails the assertion; gcab
  // and arj are given the two files rather than the folders.
  ASSERT_TRUE(RunIn(dir.Path(),
                    "7z a -tzip z.cbz a b && 7z a -t7z s.cb7 a b && 7z a -ttar t.cbt a b && "
                    "gcab -c c.cab a/9.png b/1.png && arj a j.arj a/9.png b/1.png && "
                    "7z a -ttar g.cbt a b && gzip g.cbt && 7z a -ttar x.tar a b && bzip2 x.tar && "
                    "7z a -tzip -ppw e.cbz a b"));
  // The leading space joins the names to the list argument; there are nine paths, and the password
  // pw opens the encrypted e.cbz.
  std::string books = " z.cbz s.cb7 t.cbt c.cab j.arj l.lzh g.cbt.gz x.tar.bz2 e.cbz";
  ASSERT_TRUE(RunIn(dir.Path(), "mkdir db && " + Quote(BRIVELL_CLI) +
                                    " --db db --password pw list" + books + " > out.txt"));
  auto bytes = ReadFile(dir.Path() / "out.txt");
  std::vector<std::string> expected;
  // One group per book in command order; book 5 is l.lzh, whose own pages page1, page2 and page10
  // come out in that order.
  for (int book = 0; book < 9; ++book) {
    if (book == 5) {
      expected.insert(expected.end(), {"page1.png", "page2.png", "page10.png"});
    } else {
      expected.insert(expected.end(), {"a/9.png", "b/1.png"});
    }
  }
  EXPECT_EQ(ListedPaths(std::string(bytes.begin(), bytes.end())), expected);
}

}  // namespace
}  // namespace brivell::sevenzip::test

#endif
