/*
 * Runs the program whose path is BRIVELL_CLI through the shell on books built in a temporary
 * folder, then checks the exit status, the lines on standard output and the text on standard
 * error. TCliFixture::Run builds one command line with HOME and XDG_CONFIG_HOME inside that
 * folder. It sends both streams to files and reads them back once the process has ended. List and
 * TCliHistory::Cli prepend --db, so every run in a test shares one database, and some tests open
 * that database directly through TConfig to seed or inspect it between runs. In the expectations,
 * status 0 is success, 1 a file or value that failed, and 2 a usage error.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RarWriter.h"
#include "TestSupport.h"
#include "brivellutils/ImageCodecs.h"
#include "brivellutils/ImageDecode.h"
#include "config/Config.h"

namespace brivell {
namespace {

using testing::TRarEntry;

// Status stays -1 when the shell did not exit normally, for example when a signal ended it.
struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Wraps the text in single quotes for the shell and turns each embedded quote into '\'' (close,
// escaped quote, reopen). So ab'c becomes 'ab'\''c'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A missing file yields an empty string, because the failed stream writes nothing.
std::string Slurp(const std::string& Path) {
  std::ifstream f(Path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct TCliFixture : ::testing::Test {
  testing::TTempDir Dir;

  TRun Run(const std::vector<std::string>& Args) {
    // Pointing HOME and XDG_CONFIG_HOME into the temporary folder keeps the program away from the
    // real user configuration. HistoryRowsLandInTheGivenDatabase checks that no configuration
    // folder appears there.
    std::string cmd = "HOME=" + Quote(Dir / "home") + " XDG_CONFIG_HOME=" + Quote(Dir / "home") +
                      " " + Quote(BRIVELL_CLI);
    for (const auto& a : Args) cmd += " " + Quote(a);
    // Each run overwrites out.txt and err.txt, so Out and Err hold only this run's text.
    cmd += " >" + Quote(Dir / "out.txt") + " 2>" + Quote(Dir / "err.txt");
    TRun r;
    const int raw = std::system(cmd.c_str());
    // WEXITSTATUS has meaning only when WIFEXITED is true.
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.Out = Slurp(Dir / "out.txt");
    r.Err = Slurp(Dir / "err.txt");
    return r;
  }
  std::vector<std::string> List(const std::vector<std::string>& Paths, int Expected = 0,
                                const std::vector<std::string>& Extra = {}) {
    // Global options, --db and then Extra, must come before the list subcommand and the paths. The
    // caller reads the error text from LastErr afterwards.
    std::vector<std::string> args = {"--db", Dir / "db"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    args.push_back("list");
    args.insert(args.end(), Paths.begin(), Paths.end());
    const TRun r = Run(args);
    EXPECT_EQ(r.Status, Expected) << r.Err;
    LastErr = r.Err;
    std::vector<std::string> lines;
    std::istringstream in(r.Out);
    // getline drops each newline, so output ending in "\n" gives no empty last element.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string LastErr;
};

TEST_F(TCliFixture, ListsRarBooksInBookOrderWithVolumes) {
  for (int version : {4, 5}) {
    const std::string a = Dir / ("a" + std::to_string(version) + ".cbr");
    const std::string b = Dir / ("b" + std::to_string(version) + ".rar");
    testing::WriteRarFile(a, version,
                          {{"10.png", testing::MakePng(10, 20)},
                           {"info.txt", {'x'}},
                           {"2.png", testing::MakePng(3, 4)}});
    testing::WriteRarFile(b, version, {{"1.png", testing::MakePng(5, 6)}});
    // The rows show the page index, the 1-based position of the book among the arguments, the
    // entry's position inside the archive, the image type, the size and the name. Pages sort
    // naturally, so 2.png comes before 10.png, and info.txt is left out.
    EXPECT_EQ(List({a, b}), (std::vector<std::string>{"0\t1\t1\titPng\t3x4\t2.png",
                                                      "1\t1\t0\titPng\t10x20\t10.png",
                                                      "2\t2\t0\titPng\t5x6\t1.png"}))
        << version;
    EXPECT_EQ(LastErr, "");
  }
}

TEST_F(TCliFixture, FoldersLooseImagesAndFailures) {
  std::filesystem::create_directories(Dir / "book/ch2");
  testing::WriteFile(Dir / "book/p10.png", testing::MakePng(1, 2));
  testing::WriteFile(Dir / "book/p9.png", testing::MakePng(1, 2));
  testing::WriteFile(Dir / "book/ch2/a.png", testing::MakePng(2, 1));
  testing::WriteFile(Dir / "loose.png", testing::MakePng(4, 4));
  testing::WriteFile(Dir / "notes.txt", "x");
  // The status is 1 because missing.cbz fails. notes.txt yields no page, yet it still counts as
  // argument 3, so loose.png's rows show book 4.
  const auto lines =
      List({Dir / "book", Dir / "missing.cbz", Dir / "notes.txt", Dir / "loose.png"}, 1);
  // Within the folder, the subfolder's a.png comes first, then p9 before p10 in natural order.
  // Folder pages show 0 as their position.
  EXPECT_EQ(lines, (std::vector<std::string>{"0\t1\t0\titPng\t2x1\t" + Dir / "book/ch2/a.png",
                                             "1\t1\t0\titPng\t1x2\t" + Dir / "book/p9.png",
                                             "2\t1\t0\titPng\t1x2\t" + Dir / "book/p10.png",
                                             "3\t4\t0\titPng\t4x4\t" + Dir / "loose.png"}));
  // Only the missing archive reports an error; the text file is skipped without a message.
  EXPECT_EQ(LastErr, "Error when loading file " + Dir / "missing.cbz" + "\n");
}

TEST_F(TCliFixture, AvifJpegXlAndHeifPagesAreListed) {
  TBitmap32Frames page;
  // One blank 3x2 page is encoded in three formats. The rows check that each is recognised both in
  // a folder and inside an archive.
  page.Add().SetSize(3, 2);
  std::vector<uint8_t> avif, jxl, heic;
  EncodeAvifFrames(page, avif);
  EncodeJxlFrames(page, jxl);
  codec::EncodeHeifSamples(codec::SamplesOf(page[0]), heic);
  std::filesystem::create_directories(Dir / "book");
  testing::WriteFile(Dir / "book/1.avif", avif);
  testing::WriteFile(Dir / "book/2.jxl", jxl);
  testing::WriteFile(Dir / "book/3.HEIC", heic);
  testing::WriteFile(Dir / "book/4.heif.txt", heic);
  testing::WriteRarFile(Dir / "b.cbr", 5, {{"p.jxl", jxl}, {"q.heif", heic}});
  // 3.HEIC is listed despite its capital letters, while 4.heif.txt is not, so only the last
  // extension counts and case does not matter.
  EXPECT_EQ(
      List({Dir / "book", Dir / "b.cbr"}),
      (std::vector<std::string>{"0\t1\t0\titAvif\t3x2\t" + Dir / "book/1.avif",
                                "1\t1\t0\titJxl\t3x2\t" + Dir / "book/2.jxl",
                                "2\t1\t0\titHeif\t3x2\t" + Dir / "book/3.HEIC",
                                "3\t2\t0\titJxl\t3x2\tp.jxl", "4\t2\t1\titHeif\t3x2\tq.heif"}));
}

TEST_F(TCliFixture, EncryptedRarFailsWithOrWithoutPassword) {
  testing::WriteRarFile(Dir / "enc.cbr", 4, {{"1.png", testing::MakePng(1, 1), false, true}});
  for (const auto& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--password", "secret"}}) {
    // With or without --password, the archive yields no rows, status 1 and the same one-line
    // error.
    EXPECT_TRUE(List({Dir / "enc.cbr"}, 1, extra).empty());
    EXPECT_EQ(LastErr, "Error when loading file " + Dir / "enc.cbr" + "\n");
  }
}

TEST_F(TCliFixture, NamesWithControlCharactersStayOnOneLine) {
  testing::WriteRarFile(Dir / "odd.cbr", 5, {{"a\tb\nc.png", testing::MakePng(1, 1)}});
  // Tab and newline in an entry name are printed as \x09 and \x0A, so each row stays on one line
  // with exactly five tabs.
  EXPECT_EQ(List({Dir / "odd.cbr"}),
            std::vector<std::string>{"0\t1\t0\titPng\t1x1\ta\\x09b\\x0Ac.png"});
}

TEST_F(TCliFixture, HistoryRowsLandInTheGivenDatabase) {
  testing::WriteFile(Dir / "loose.png", testing::MakePng(1, 1));
  testing::WriteRarFile(Dir / "a.cbr", 5, {{"1.png", testing::MakePng(1, 1)}});
  // Listing alone records both the archive and the loose image in the --db database.
  List({Dir / "a.cbr", Dir / "loose.png"});
  ASSERT_TRUE(std::filesystem::exists(Dir / "db/brivell.db"));
  TConfigSetup setup;
  setup.DatabaseFolder = Dir / "db";
  setup.LoadLanguage = false;
  TConfig config(setup);
  const IJsonValue a = config.openComic(Dir / "a.cbr");
  const IJsonValue loose = config.openComic(Dir / "loose.png");
  // Two books must get two different ids.
  EXPECT_NE(a->GetInteger("id"), loose->GetInteger("id"));
  // The last open folder is the folder holding both listed files.
  EXPECT_EQ(config.getOption(opt::lastopenfolder, std::string()), Dir.Path());
  EXPECT_FALSE(std::filesystem::exists(Dir / "home/.config/Brivell"));
}

// A book read with no memory budget keeps its pages in the page file and lists the same;
// where no page file can be made the pages stay in memory and the reason is told.
TEST_F(TCliFixture, MemoryBudgetSendsPagesToThePageFileOrSaysWhyNot) {
  // The entries are stored as 2.png then 1.png, so the archive-position field reads 1 for 1.png
  // and 0 for 2.png.
  const std::string a = Dir / "a.cbr";
  testing::WriteRarFile(a, 5,
                        {{"2.png", testing::MakePng(3, 4)}, {"1.png", testing::MakePng(5, 6)}});
  const std::vector<std::string> expected = {"0\t1\t1\titPng\t5x6\t1.png",
                                             "1\t1\t0\titPng\t3x4\t2.png"};
  std::filesystem::create_directories(Dir / "tmp");
  // setenv changes this test process's environment, which std::system passes to the child. TMPDIR
  // therefore decides where the page file goes.
  setenv("TMPDIR", (Dir / "tmp").c_str(), 1);
  EXPECT_EQ(List({a}, 0, {"--memory-budget", "0"}), expected);
  EXPECT_EQ(LastErr, "");
  // With a folder that does not exist, the listing must still succeed and print the same rows.
  // Only the warning on standard error differs.
  setenv("TMPDIR", (Dir / "missing").c_str(), 1);
  EXPECT_EQ(List({a}, 0, {"--memory-budget", "0"}), expected);
  EXPECT_EQ(LastErr, "brivell-cli: Cannot create the page file in " + Dir / "missing" +
                         ": No such file or directory; pages stay in memory\n");
  EXPECT_EQ(List({a}), expected) << "within the default budget no page file is made";
  EXPECT_EQ(LastErr, "");
  // Removes TMPDIR so later tests see the default location again.
  unsetenv("TMPDIR");
}

TEST_F(TCliFixture, UsageErrors) {
  // The runs are: no arguments, an unknown subcommand, an unknown option, a negative budget and a
  // non-numeric budget. Each must exit 2.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"frobnicate"},
                           std::vector<std::string>{"--bogus", "list"},
                           std::vector<std::string>{"--memory-budget", "-3", "list"},
                           std::vector<std::string>{"--memory-budget", "lots", "list"}}) {
    EXPECT_EQ(Run(args).Status, 2);
  }
}

TEST_F(TCliFixture, SavesAPageByTheExtensionOfTheTarget) {
  std::filesystem::create_directories(Dir / "book");
  const auto png = testing::MakePng(6, 3, 0x336699);
  TBitmap32 pixels(5, 4);
  pixels.Clear(0xFF204080u);
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(EncodeImage(pixels, TImageType::itJpeg, jpeg));
  testing::WriteFile(Dir / "book/p1.png", png);
  testing::WriteFile(Dir / "book/p2.jpg", jpeg);
  auto save = [&](std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"--db", Dir / "db", "save"});
    Args.push_back(Dir / "book");
    return Run(Args);
  };

  // Page 1 is the JPEG, and saving it to a .jpg target gives back the very same bytes. The saved
  // path is printed on standard output.
  TRun r = save({"--page", "1", "-o", Dir / "same.jpg"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, Dir / "same.jpg" + "\n");
  EXPECT_EQ(testing::ReadFile(Dir / "same.jpg"), jpeg);

  // With no extension and --filter-index 2, the program writes noext.jpg and prints that name.
  // Decoding it back shows the 6-pixel-wide PNG page.
  r = save({"--page", "0", "--filter-index", "2", "-o", Dir / "noext"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, Dir / "noext.jpg" + "\n");
  TBitmap32 back;
  DecodeImage(back, testing::ReadFile(Dir / "noext.jpg"));
  EXPECT_EQ(back.Width(), 6);

  // A target with no image extension fails with status 1, and no file is left behind.
  r = save({"--page", "0", "-o", Dir / "page.txt"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("no image format"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(Dir / "page.txt"));

  r = save({"--page", "2", "-o", Dir / "x.png"});
  EXPECT_EQ(r.Status, 2);
  EXPECT_NE(r.Err.find("out of range"), std::string::npos) << r.Err;
  // These are usage errors: a missing -o, filter index 9, and a negative page.
  for (const auto& bad : {std::vector<std::string>{"--page", "1"},
                          std::vector<std::string>{"--filter-index", "9", "-o", Dir / "y"},
                          std::vector<std::string>{"--page", "-1", "-o", Dir / "y.png"}})
    EXPECT_EQ(save(bad).Status, 2);
}

TEST_F(TCliFixture, ThumbnailIsThePageFittedIntoTheCell) {
  std::filesystem::create_directories(Dir / "book");
  testing::WriteFile(Dir / "book/p1.png", testing::MakePng(400, 300, 0x336699));
  // A truncated file that starts like a PNG, so page 1 cannot be decoded.
  testing::WriteFile(Dir / "book/p2.png", std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0, 1});
  auto thumb = [&](std::vector<std::string> Args) {
    Args.insert(Args.begin(), {"--db", Dir / "db", "thumbnail"});
    Args.push_back(Dir / "book");
    return Run(Args);
  };
  // 400 x 300 at s = 213 / 400: 213 x 159, centred at top (300 - 159) div 2 = 70.
  TRun r = thumb({"--page", "0", "-o", Dir / "t.png"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The numbers are the picture's left, top, right and bottom inside the cell: 0, 70, 213 and 70 +
  // 159 = 229.
  EXPECT_EQ(r.Out, "0 70 213 229\n");
  TBitmap32 cell;
  DecodeImage(cell, testing::ReadFile(Dir / "t.png"));
  ASSERT_EQ(cell.Width(), 213);
  ASSERT_EQ(cell.Height(), 300);
  // Row 10 lies above the picture's top at 70 and must be fully transparent; row 150 lies inside
  // and must be opaque.
  EXPECT_EQ(cell.Pixel(100, 10) >> 24, 0u) << "outside the picture is transparent";
  EXPECT_EQ(cell.Pixel(100, 150) >> 24, 0xFFu);

  r = thumb({"--page", "1", "-o", Dir / "bad.png"});
  EXPECT_EQ(r.Status, 1) << "a page that cannot be decoded has no thumbnail";
  EXPECT_FALSE(std::filesystem::exists(Dir / "bad.png"));
  // Page 2 does not exist and the last call has no -o; both are usage errors.
  EXPECT_EQ(thumb({"--page", "2", "-o", Dir / "x.png"}).Status, 2);
  EXPECT_EQ(thumb({"--page", "0"}).Status, 2);
}

// History and bookmarks through the program: the rows a script sees.
struct TCliHistory : TCliFixture {
  // Runs one command on the fixture's database; returns its output lines.
  std::vector<std::string> Cli(std::vector<std::string> Args, int Expected = 0) {
    // Every command gets the same --db, so history and bookmarks build up across calls within one
    // test.
    Args.insert(Args.begin(), {"--db", Dir / "db"});
    const TRun r = Run(Args);
    EXPECT_EQ(r.Status, Expected) << r.Err;
    LastErr = r.Err;
    std::vector<std::string> lines;
    std::istringstream in(r.Out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string Folder(const std::string& Name, int Pages) {
    const std::string f = Dir / Name;
    std::filesystem::create_directories(f);
    for (int i = 0; i < Pages; ++i) {
      char name[32];
      // %02d names the pages p00.png, p01.png and so on; 40 pages end at p39.png.
      std::snprintf(name, sizeof name, "/p%02d.png", i);
      testing::WriteFile(f + name, testing::MakePng(2, 2));
    }
    return f;
  }
  std::string Render(const std::string& Book, const std::vector<std::string>& Extra = {}) {
    std::vector<std::string> args = {"render", "--view", "20x20", "-o", Dir / "out.png"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    args.push_back(Book);
    // rfind with position 0 is a prefix test. The first line starting with "spread " is returned,
    // or an empty string when there is none.
    for (const std::string& line : Cli(args))
      if (line.rfind("spread ", 0) == 0) return line;
    return {};
  }
  // The history rows without their ids: "lastpage\tcaption\tpath", sorted.
  std::vector<std::string> HistoryRows() {
    std::vector<std::string> rows;
    // Drops the id up to the first tab. A line without a tab would make find return npos, and npos
    // + 1 wraps to 0, keeping the whole line.
    for (const std::string& line : Cli({"history"}))
      rows.push_back(line.substr(line.find('\t') + 1));
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(TCliHistory, PageReadIsResumedWhenTheBookIsOpenedAloneAgain) {
  const std::string a = Folder("Saga", 40), b = Folder("Other", 2);
  // The spread line shows the pages on screen; -1 stands where no second page is shown. Rendering
  // page 37 records 37 as the book's last page.
  EXPECT_EQ(Render(a, {"--page", "37"}), "spread 37 -1");
  Cli({"list", b});
  // Folder paths are stored with a trailing "/". The book that was only listed is stored at page
  // 0.
  EXPECT_EQ(HistoryRows(),
            (std::vector<std::string>{"0\tOther\t" + b + "/", "37\tSaga\t" + a + "/"}));
  // Rendering the book alone with no --page resumes at the stored page 37.
  EXPECT_EQ(Render(a), "spread 37 -1");
  // Two books together open at the first page.
  const std::vector<std::string> both =
      Cli({"render", "--view", "20x20", "-o", Dir / "out.png", a, b});
  ASSERT_FALSE(both.empty());
  EXPECT_EQ(both[0], "spread 0 -1");
}

TEST_F(TCliHistory, BookmarksAddReplaceAndDelete) {
  const std::string a = Folder("Saga", 5);
  testing::WriteRarFile(Dir / "Batman: Year One.cbr", 5,
                        {{"1.png", testing::MakePng(1, 1)}, {"2.png", testing::MakePng(1, 1)}});
  Cli({"bookmark", "add", "--page", "3", a});
  Cli({"bookmark", "add", "--page", "1", Dir / "Batman: Year One.cbr"});
  // Adding page 3 a second time leaves a single row for it.
  Cli({"bookmark", "add", "--page", "3", a});  // the same page again: one row
  const std::vector<std::string> rows = Cli({"bookmarks"});
  ASSERT_EQ(rows.size(), 2u);
  // The row after the comic id gives the page and the page's file: page 3 of Saga is p03.png, and
  // page 1 of the archive is its second entry, 2.png.
  EXPECT_EQ(rows[0].substr(rows[0].find('\t')), "\t3\t/p03.png");
  EXPECT_EQ(rows[1].substr(rows[1].find('\t')), "\t1\tBatman: Year One.cbr/2.png");
  // The first tab-separated field is the comic id, which bookmark delete takes with the page
  // number.
  const std::string comic = rows[0].substr(0, rows[0].find('\t'));
  Cli({"bookmark", "delete", comic, "3"});
  EXPECT_EQ(Cli({"bookmarks"}).size(), 1u);
  // An unknown bookmark action and a non-numeric comic id are usage errors.
  Cli({"bookmark", "frob"}, 2);
  Cli({"bookmark", "delete", "x", "1"}, 2);
}

TEST_F(TCliHistory, AutoClearHistoryEmptiesTheStoreWhenASessionEnds) {
  const std::string a = Folder("Saga", 3);
  Cli({"bookmark", "add", "--page", "1", a});
  {
    // The inner block ends this TConfig before the next program run opens the same database.
    TConfig config({Dir / "db", false});
    config.setOption(opt::autoclearhistory, true);
  }
  // Reading commands keep the rows; a session that read a book empties the store.
  EXPECT_EQ(Cli({"history"}).size(), 1u);
  EXPECT_EQ(Cli({"bookmarks"}).size(), 1u);
  Cli({"list", a});
  EXPECT_TRUE(Cli({"history"}).empty());
  EXPECT_TRUE(Cli({"bookmarks"}).empty());
}

TEST_F(TCliHistory, OddPathsRoundTrip) {
  // \xE9 is a single byte that is not valid UTF-8 before ':'. The caption and path must come back
  // byte for byte, and resume must still find the book.
  const std::string a = Folder("caf\xE9: tome 1", 2);
  Render(a, {"--page", "1"});
  EXPECT_EQ(HistoryRows(), std::vector<std::string>{"1\tcaf\xE9: tome 1\t" + a + "/"});
  EXPECT_EQ(Render(a), "spread 1 -1");
  // clear-history must leave no history rows.
  Cli({"clear-history"});
  EXPECT_TRUE(Cli({"history"}).empty());
}

// option set checks the value as the settings dialog does, option get and options read it
// back as the reader reads it; shortcuts lists the stored rows.
TEST_F(TCliFixture, OptionsAreReadAndWrittenAsTheSettingsDialogDoes) {
  const std::string db = Dir / "db";
  struct TCase {
    const char* Key;
    const char* Value;
    int Status;       // of option set
    const char* Get;  // option get afterwards
  };
  // A rejected set leaves the previous value. Slideshowinterval 500 is refused, so get prints the
  // default 3000, and then 501 is kept. A refused posx prints an empty line, because posx has no
  // value at all.
  const TCase cases[] = {
      {"slideshowinterval", "500", 1, "3000"},
      {"slideshowinterval", "501", 0, "501"},
      {"cachesize", "11", 1, "1"},
      {"cachesize", "10", 0, "10"},
      {"scrollsize", "0", 1, "200"},
      {"scrollattempts", "-1", 1, "1"},
      {"fit", "256", 1, "72"},
      {"fit", "9", 0, "9"},
      {"autoresume", "maybe", 1, "true"},
      {"autoresume", "0", 0, "false"},
      {"backcolor", "0x1000000", 1, "0x464646"},
      {"backcolor", "0x302010", 0, "0x302010"},
      {"language", "fr_fr", 0, "fr_fr"},
      {"posx", "12x", 1, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + " <- " + c.Value);
    const TRun set = Run({"--db", db, "option", "set", c.Key, c.Value});
    EXPECT_EQ(set.Status, c.Status) << set.Err;
    const TRun get = Run({"--db", db, "option", "get", c.Key});
    EXPECT_EQ(get.Status, 0) << get.Err;
    EXPECT_EQ(get.Out, std::string(c.Get) + "\n");
  }
  const TRun all = Run({"--db", db, "options"});
  EXPECT_EQ(all.Status, 0) << all.Err;
  // Each options row is key, type, value and whether the value is stored or the default.
  EXPECT_NE(all.Out.find("cachesize\tInteger\t10\tstored\n"), std::string::npos) << all.Out;
  EXPECT_NE(all.Out.find("scrollsize\tInteger\t200\tdefault\n"), std::string::npos);
  EXPECT_NE(all.Out.find("posx\tInteger\t\tdefault\n"), std::string::npos);
  EXPECT_EQ(Run({"--db", db, "option", "get", "nosuchoption"}).Status, 2);

  {
    TConfigSetup setup;
    setup.DatabaseFolder = db;
    setup.LoadLanguage = false;
    TConfig config(setup);
    // A text where a Boolean belongs.
    const TDynamicOption<std::string> raw{"autoresume", TOptionType::otString,
                                          TOptionConsumer::ocLoading, "", ""};
    // The typed Boolean option is bypassed to store the text "yes" under autoresume. options then
    // reports a marshalling error for that key and exits 1.
    config.setOption(raw, std::string("yes"));
    config.SetShortcut("acNextPage", 0, 16459);
  }
  const TRun damaged = Run({"--db", db, "options"});
  EXPECT_EQ(damaged.Status, 1);
  EXPECT_NE(damaged.Out.find("autoresume\tBoolean\t!Marshalling error\tstored\n"),
            std::string::npos)
      << damaged.Out;
  // shortcuts prints each stored row as action, the 0 given to SetShortcut and the key value,
  // separated by tabs.
  EXPECT_EQ(Run({"--db", db, "shortcuts"}).Out, "acNextPage\t0\t16459\n");
}

}  // namespace
}  // namespace brivell
