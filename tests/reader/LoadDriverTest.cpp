/*
 * Tests TLoadDriver, which opens archives, folders, loose images and shortcuts into one TBook and
 * reports to the window and settings store it is given. TFakeWindow records each callback as a
 * string or value so tests can check what was shown and in what order, and TFakeSettings hands out
 * comic rows keyed by path. The fixture builds files in a temporary folder, points the window back
 * at the driver in SetUp, and reads the book as (volume, path) pairs. Tests cover ordering and
 * volumes, error reporting, resume, password prompts, closing mid-load, neighbour files, the
 * progress bar and reading direction from ComicInfo.xml.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "RarWriter.h"
#include "TestSupport.h"
#include "reader/LoadDriver.h"
#include "reader/QuietLoadWindow.h"
#include "sources/FormatDetect.h"
#include "sources/SourceSelection.h"

namespace brivell {
namespace {

using testing::TRarEntry;

class TFakeWindow : public test::TQuietLoadWindow {
 public:
  // Set in SetUp; ProcessMessages and DisplayPage read the driver through it.
  TLoadDriver* Driver = nullptr;
  std::vector<std::string> Errors;
  std::vector<int32_t> Displayed;
  std::vector<std::string> Calls;
  std::vector<std::string> DialogPrefills;
  std::string DialogAnswer;
  bool DialogConfirms = true;
  bool Idle = true;
  // When set, the first message pump after any image has loaded sets FClosing, acting like the
  // reader being closed mid-load.
  bool CloseOnMessages = false;
  std::vector<std::string> Texts;
  std::vector<std::string> DialogFolders;
  int Shown = 0, Hidden = 0;

  bool IsIdle() override { return Idle; }
  void StoreReadingPosition() override { Calls.push_back("store"); }
  void ClearPages() override { Calls.push_back("clear"); }
  void ProcessMessages() override {
    if (CloseOnMessages && Driver->ImageCount() > 0) Driver->FClosing = true;
  }
  void RecalcPages() override { Calls.push_back("recalc"); }
  void DisplayPage(int32_t Index, bool) override {
    Displayed.push_back(Index);
    // Only an index inside the book moves the current image; any other is just recorded.
    if (Index >= 0 && size_t(Index) < Driver->Book().Count()) Driver->Book().SetCurrentImage(Index);
  }
  void RebuildRecentMenus() override { Calls.push_back("menus"); }
  void PostCacheRefresh() override { Calls.push_back("cache"); }
  void ShowLoadingError(const std::string& FileName, bool) override { Errors.push_back(FileName); }
  // Records the prefilled text first, so tests see both how often the dialog opened and what it
  // offered; a refusal leaves Password as it was.
  bool RunPasswordDialog(std::string& Password) override {
    DialogPrefills.push_back(Password);
    if (!DialogConfirms) return false;
    Password = DialogAnswer;
    return true;
  }
  void DrawProgressText(TBitmap32&, const std::string& Text) override { Texts.push_back(Text); }
  void SetOpenDialogFolder(const std::string& Folder) override { DialogFolders.push_back(Folder); }
  void ShowProgress(TBitmap32&) override { ++Shown; }
  void HideProgress() override { ++Hidden; }
  void SetBookRightToLeft(bool RightToLeft) override {
    Calls.push_back(RightToLeft ? "rtl" : "ltr");
  }
};

class TFakeSettings : public ILoadSettings {
 public:
  std::map<std::string, TComicRow> Rows;
  std::string LastOpenFolder;
  TComicRow OpenComic(const std::string& Path) override {
    auto it = Rows.find(Path);
    // The id is computed before the insert, so the first unknown path gets id 1; the second field
    // is 0, leaving nothing to resume.
    if (it == Rows.end()) it = Rows.emplace(Path, TComicRow{int32_t(Rows.size() + 1), 0}).first;
    return it->second;
  }
  void SetLastOpenFolder(const std::string& Folder) override { LastOpenFolder = Folder; }
};

std::vector<uint8_t> Png() {
  return testing::MakePng(2, 3);
}

struct TDriverFixture : ::testing::Test {
  testing::TTempDir Dir;
  TFakeWindow Window;
  TFakeSettings Settings;
  TBook BookEntries;
  TLoadDriver Driver{BookEntries, Window, Settings};

  void SetUp() override { Window.Driver = &Driver; }
  std::vector<std::pair<int32_t, std::string>> Book() const {
    std::vector<std::pair<int32_t, std::string>> out;
    for (const auto& e : Driver.Book().Entries()) out.emplace_back(e->FVolume, e->FPath);
    return out;
  }
};

TEST_F(TDriverFixture, TwoArchivesGiveOneBookByVolume) {
  // Each archive lists p10 before p2, but pages come out in natural number order inside each
  // archive, and each archive's pages take the volume of its place among the arguments.
  testing::WriteRarFile(Dir / "a.cbr", 5, {{"p10.png", Png()}, {"p2.png", Png()}});
  testing::WriteRarFile(Dir / "b.cbr", 4, {{"p2.png", Png()}, {"p1.png", Png()}});
  Driver.AutoLoadArchives({Dir / "a.cbr", Dir / "b.cbr"});
  EXPECT_EQ(Book(), (std::vector<std::pair<int32_t, std::string>>{
                        {1, "p2.png"}, {1, "p10.png"}, {2, "p1.png"}, {2, "p2.png"}}));
  EXPECT_EQ(Driver.Book().CurrentImage(), 0);
  EXPECT_EQ(Window.Displayed, std::vector<int32_t>{0});
  EXPECT_TRUE(Window.Errors.empty());
  EXPECT_FALSE(Driver.FArchivesLoading);
  EXPECT_EQ(Driver.FPasswordCount, 0);
  EXPECT_EQ(Settings.LastOpenFolder, Dir.Path());
  EXPECT_EQ(Window.Calls, (std::vector<std::string>{"clear", "recalc", "cache"}));
}

TEST_F(TDriverFixture, FailedPathsAreReportedAndOthersGoOn) {
  testing::WriteFile(Dir / "p.png", Png());
  testing::WriteFile(Dir / "notes.txt", "text");
  testing::WriteFile(Dir / "bad.cbr", "Rar!\x1A\x07\x01\x00garbage");
  // The missing archive and the damaged RAR are reported while notes.txt is skipped silently. The
  // loose image has volume 4, its place among the four arguments, and its archive name is its own
  // path.
  Driver.AutoLoadArchives({Dir / "missing.cbz", Dir / "notes.txt", Dir / "bad.cbr", Dir / "p.png"});
  EXPECT_EQ(Window.Errors, (std::vector<std::string>{Dir / "missing.cbz", Dir / "bad.cbr"}));
  ASSERT_EQ(Driver.Book().Count(), 1u);
  EXPECT_EQ(Driver.Book()[0].FVolume, 4);
  EXPECT_EQ(Driver.Book()[0].FArchiveName, Dir / "p.png");
  EXPECT_EQ(Driver.Book()[0].FPath, Dir / "p.png");
}

TEST_F(TDriverFixture, ErrorHandlerGetsFailuresAndEmptyFolders) {
  std::filesystem::create_directories(Dir / "empty");
  testing::WriteFile(Dir / "empty/book.cbz", "PK");
  std::vector<std::string> handled;
  // With a handler each failure goes to it instead of the window, and a folder without pages
  // counts as a failure, passed with a trailing slash. The folder's only file is a two-byte .cbz
  // that yields no pages.
  Driver.LoadArchives({Dir / "empty", Dir / "missing.cbr"},
                      [&](const std::string& p) { handled.push_back(p); });
  EXPECT_EQ(handled, (std::vector<std::string>{Dir / "empty/", Dir / "missing.cbr"}));
  EXPECT_TRUE(Window.Errors.empty());
  // Without a handler an empty folder says nothing.
  Driver.LoadArchives({Dir / "empty"});
  EXPECT_TRUE(Window.Errors.empty());
}

TEST_F(TDriverFixture, NoArgumentsGiveAnEmptyBook) {
  Driver.AutoLoadArchives({});
  EXPECT_TRUE(Driver.Book().Empty());
  EXPECT_EQ(Driver.Book().CurrentImage(), -1);
  EXPECT_TRUE(Window.Errors.empty());
  EXPECT_EQ(Settings.LastOpenFolder, "");
}

TEST_F(TDriverFixture, FolderBookAndLastOpenFolder) {
  std::filesystem::create_directories(Dir / "vol1/sub");
  testing::WriteFile(Dir / "vol1/b10.png", Png());
  testing::WriteFile(Dir / "vol1/b2.png", Png());
  testing::WriteFile(Dir / "vol1/sub/a.png", Png());
  // Folder loading reaches into subfolders; files sort naturally, b2 before b10, and the
  // subfolder's files follow. The archive name and the settings row both use the path with a
  // trailing slash, and the last-open folder is the parent.
  Driver.AutoLoadArchives({Dir / "vol1"});
  EXPECT_EQ(Book(),
            (std::vector<std::pair<int32_t, std::string>>{
                {1, Dir / "vol1/b2.png"}, {1, Dir / "vol1/b10.png"}, {1, Dir / "vol1/sub/a.png"}}));
  EXPECT_EQ(Driver.Book()[0].FArchiveName, Dir / "vol1/");
  EXPECT_EQ(Driver.Book()[0].FComicId, Settings.Rows.at(Dir / "vol1/").Id);
  EXPECT_EQ(Settings.LastOpenFolder, Dir.Path());
}

TEST_F(TDriverFixture, ShortcutOpensItsTarget) {
  testing::WriteRarFile(Dir / "a.cbr", 5, {{"p.png", Png()}});
  // A minimal shell link: header with the link-information flag, then a local base path.
  std::vector<uint8_t> lnk(0x4C, 0);
  lnk[0] = 0x4C;
  const uint8_t clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  std::copy(clsid, clsid + 16, lnk.begin() + 4);
  lnk[0x14] = 0x02;
  const std::string target = Dir / "a.cbr";
  // Each four-byte value is written low byte first; the size counts 0x1C bytes, the target and the
  // two zero bytes added after it.
  const uint32_t size = 0x1C + uint32_t(target.size()) + 2;
  const uint32_t info[7] = {size, 0x1C, 1, 0, 0x1C, 0, 0x1C + uint32_t(target.size()) + 1};
  for (uint32_t v : info)
    for (int k = 0; k < 4; ++k) lnk.push_back(uint8_t(v >> (8 * k)));
  lnk.insert(lnk.end(), target.begin(), target.end());
  lnk.push_back(0);
  lnk.push_back(0);
  testing::WriteFile(Dir / "a.lnk", lnk);
  testing::WriteFile(Dir / "broken.lnk", "nothing");
  // The shortcut's target becomes the book's archive name, and a .lnk file without link data is
  // reported as a failed path.
  Driver.AutoLoadArchives({Dir / "a.lnk", Dir / "broken.lnk"});
  ASSERT_EQ(Driver.Book().Count(), 1u);
  EXPECT_EQ(Driver.Book()[0].FArchiveName, target);
  EXPECT_EQ(Window.Errors, std::vector<std::string>{Dir / "broken.lnk"});
}

TEST_F(TDriverFixture, ResumeOnlyForOneBook) {
  std::vector<TRarEntry> pages;
  for (int i = 0; i < 20; ++i) pages.push_back({"p" + std::to_string(i) + ".png", Png()});
  testing::WriteRarFile(Dir / "a.cbr", 5, pages);
  testing::WriteRarFile(Dir / "b.cbr", 5, pages);
  // A stored page of 12 resumes there when a.cbr is the only book; with two archives the same row
  // is not used and display starts at 0.
  Settings.Rows[Dir / "a.cbr"] = {1, 12};
  Driver.AutoLoadArchives({Dir / "a.cbr"});
  EXPECT_EQ(Window.Displayed, std::vector<int32_t>{12});
  EXPECT_EQ(Driver.Book().CurrentImage(), 12);
  EXPECT_FALSE(Driver.FResuming);
  Window.Displayed.clear();
  Driver.AutoLoadArchives({Dir / "a.cbr", Dir / "b.cbr"});
  EXPECT_EQ(Window.Displayed, std::vector<int32_t>{0});
  // The book being replaced had its position stored first.
  EXPECT_EQ(Window.Calls.front(), "clear");
  EXPECT_NE(std::find(Window.Calls.begin(), Window.Calls.end(), "store"), Window.Calls.end());
  Window.Displayed.clear();
  // With auto-resume off even the single book starts at page 0.
  Driver.FOptions.FAutoResume = false;
  Driver.AutoLoadArchives({Dir / "a.cbr"});
  EXPECT_EQ(Window.Displayed, std::vector<int32_t>{0});
}

TEST_F(TDriverFixture, FolderResumeUsesTheFolderRow) {
  std::filesystem::create_directories(Dir / "f");
  for (int i = 0; i < 5; ++i) testing::WriteFile(Dir / ("f/" + std::to_string(i) + ".png"), Png());
  // The row is keyed by the folder path with a trailing slash, and opening the folder must not
  // create a row for the bare path.
  Settings.Rows[Dir / "f/"] = {1, 3};
  Driver.AutoLoadArchives({Dir / "f"});
  EXPECT_EQ(Driver.Book().CurrentImage(), 3);
  EXPECT_EQ(Settings.Rows.count(Dir / "f"), 0u);
}

TEST_F(TDriverFixture, BusyWindowIgnoresTheLoad) {
  testing::WriteFile(Dir / "p.png", Png());
  Driver.AutoLoadArchives({Dir / "p.png"});
  ASSERT_EQ(Driver.Book().Count(), 1u);
  // A window that is not idle makes LoadArchives return at once: the book keeps its image and the
  // missing path is not even reported.
  Window.Idle = false;
  Driver.LoadArchives({Dir / "missing.png"});
  EXPECT_EQ(Driver.Book().Count(), 1u);
  EXPECT_TRUE(Window.Errors.empty());
}

TEST_F(TDriverFixture, PasswordAskedOncePerOperation) {
  const std::vector<TRarEntry> encrypted = {{"1.png", Png(), false, true},
                                            {"2.png", Png(), false, true}};
  testing::WriteRarFile(Dir / "a.cbr", 4, encrypted);
  testing::WriteRarFile(Dir / "b.cbr", 4, encrypted);
  Window.DialogAnswer = "secret";
  // One operation over both archives opens the dialog once, with an empty prefill; afterwards the
  // password is no longer defined.
  Driver.AutoLoadArchives({Dir / "a.cbr", Dir / "b.cbr"});
  EXPECT_EQ(Window.DialogPrefills, std::vector<std::string>{""});
  // Encrypted RAR data cannot be read: both files fail like a wrong password.
  EXPECT_EQ(Window.Errors, (std::vector<std::string>{Dir / "a.cbr", Dir / "b.cbr"}));
  EXPECT_TRUE(Driver.Book().Empty());
  EXPECT_FALSE(Driver.FPasswordDefined);
  EXPECT_EQ(Driver.FPasswordCount, 0);
  // The next operation asks again, with the old password filled in.
  Driver.AutoLoadArchives({Dir / "a.cbr"});
  EXPECT_EQ(Window.DialogPrefills, (std::vector<std::string>{"", "secret"}));
}

TEST_F(TDriverFixture, PreviewWhileSelectingNeverPrompts) {
  testing::WriteRarFile(Dir / "enc.cbr", 4, {{"1.png", Png(), false, true}});
  testing::WriteRarFile(Dir / "plain.cbr", 5, {{"1.png", testing::MakePng(4, 5)}});
  // While a file is being selected, previewing an encrypted archive never prompts: the bitmap
  // stays empty and the path goes to the handler. A plain archive previews its first image at its
  // own width of 4, and the progress overlay is hidden after each preview.
  Driver.FSelectingFile = true;
  std::vector<std::string> handled;
  TBitmap32 bitmap;
  LoadPreviewImage(
      bitmap, Dir / "enc.cbr", [&](const std::string& p) { handled.push_back(p); }, Driver);
  EXPECT_TRUE(Window.DialogPrefills.empty());
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(handled, std::vector<std::string>{Dir / "enc.cbr"});
  LoadPreviewImage(bitmap, Dir / "plain.cbr", {}, Driver);
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(Driver.FPasswordCount, 0);
  EXPECT_GE(Window.Hidden, 2);
  EXPECT_TRUE(Window.Errors.empty());
}

TEST_F(TDriverFixture, AskPasswordRules) {
  std::string password;
  // AskPassword returns 1 when no password is obtained, both while selecting a file, where no
  // dialog opens, and when the dialog is refused; it returns 0 with the entered text.
  Driver.EnterPasswordScope();
  Driver.FSelectingFile = true;
  EXPECT_EQ(Driver.AskPassword(password), 1);
  EXPECT_TRUE(Window.DialogPrefills.empty());
  Driver.FSelectingFile = false;
  Window.DialogConfirms = false;
  EXPECT_EQ(Driver.AskPassword(password), 1);
  Window.DialogConfirms = true;
  Window.DialogAnswer = "pw";
  EXPECT_EQ(Driver.AskPassword(password), 0);
  EXPECT_EQ(password, "pw");
  // Scopes nest: leaving the inner one keeps the password, so AskPassword answers 0 without
  // opening the dialog again and only two prefills are recorded. Leaving the outer scope clears
  // it.
  Driver.EnterPasswordScope();
  Driver.LeavePasswordScope();
  EXPECT_TRUE(Driver.FPasswordDefined);  // an inner scope ending keeps it
  EXPECT_EQ(Driver.AskPassword(password), 0);
  EXPECT_EQ(Window.DialogPrefills.size(), 2u);
  Driver.LeavePasswordScope();
  EXPECT_FALSE(Driver.FPasswordDefined);
}

TEST_F(TDriverFixture, ClosingStopsTheLoadWithoutErrors) {
  std::vector<TRarEntry> pages;
  for (int i = 0; i < 50; ++i) pages.push_back({"p" + std::to_string(i) + ".png", Png()});
  testing::WriteRarFile(Dir / "a.cbr", 5, pages);
  std::filesystem::create_directories(Dir / "f");
  for (int i = 0; i < 10; ++i) testing::WriteFile(Dir / ("f/" + std::to_string(i) + ".png"), Png());
  testing::WriteFile(Dir / "loose.png", Png());
  Window.CloseOnMessages = true;
  // Closing is raised once the folder's first image is in, so the rest of the folder, the archive
  // and the loose image are skipped without errors, and the loading flag is still cleared.
  Driver.AutoLoadArchives({Dir / "f", Dir / "a.cbr", Dir / "loose.png"});
  EXPECT_TRUE(Window.Errors.empty());
  EXPECT_EQ(Driver.Book().Count(), 1u);  // the folder stopped after its first image
  EXPECT_FALSE(Driver.FArchivesLoading);
}

TEST_F(TDriverFixture, NextAndPreviousFile) {
  // vol10 is overwritten with damaged data, so going forward from vol2 in natural order skips it
  // silently and opens vol11 as a new one-volume book. Past vol11 there is nothing and "" comes
  // back; going back from vol11 skips vol10 again. Once the book is cleared the command is off.
  for (const char* n : {"vol1.cbr", "vol2.cbr", "vol10.cbr", "vol11.cbr"})
    testing::WriteRarFile(Dir / n, 5, {{std::string(n) + ".png", Png()}});
  testing::WriteFile(Dir / "vol10.cbr", "Rar!damaged");
  Driver.AutoLoadArchives({Dir / "vol2.cbr"});
  EXPECT_TRUE(Driver.NeighbourCommandEnabled());
  EXPECT_EQ(Driver.LoadNeighbourFile(1), Dir / "vol11.cbr");
  EXPECT_EQ(Driver.Book().Count(), 1u);
  EXPECT_EQ(Driver.Book()[0].FVolume, 1);
  EXPECT_TRUE(Window.Errors.empty());
  EXPECT_EQ(Driver.LoadNeighbourFile(1), "");
  EXPECT_EQ(Driver.LoadNeighbourFile(-1), Dir / "vol2.cbr");
  Driver.ClearBook();
  EXPECT_FALSE(Driver.NeighbourCommandEnabled());
  EXPECT_EQ(Driver.LoadNeighbourFile(1), "");
}

// "brivell vol2.cbr": the neighbours of a bare name are those of the current folder.
TEST_F(TDriverFixture, NextAndPreviousFileOfABareName) {
  for (const char* n : {"vol1.cbr", "vol2.cbr", "vol3.cbr"})
    testing::WriteRarFile(Dir / n, 5, {{std::string(n) + ".png", Png()}});
  // With Dir as the current folder, a bare name loads and its neighbours come back as bare names.
  testing::TCurrentFolder here(Dir.Path());
  Driver.AutoLoadArchives({"vol2.cbr"});
  ASSERT_EQ(Driver.Book().Count(), 1u);
  EXPECT_EQ(Driver.LoadNeighbourFile(1), "vol3.cbr");
  EXPECT_EQ(Driver.LoadNeighbourFile(-1), "vol2.cbr");
  EXPECT_EQ(Driver.LoadNeighbourFile(-1), "vol1.cbr");
  EXPECT_TRUE(Window.Errors.empty());
}

// Only "/" separates folders: "Batman: Year One.cbr" lies in Dir, not in "Dir/Batman:".
TEST_F(TDriverFixture, ColonInANameIsNoFolderSeparator) {
  testing::WriteRarFile(Dir / "Batman: Year One.cbr", 5, {{"p1.png", Png()}});
  Driver.AutoLoadArchives({Dir / "Batman: Year One.cbr"});
  ASSERT_EQ(Driver.Book().Count(), 1u);
  EXPECT_EQ(Settings.LastOpenFolder, Dir.Path());
  EXPECT_EQ(Window.DialogFolders, std::vector<std::string>{Dir.Path()});
}

TEST_F(TDriverFixture, ProgressOverlayReport) {
  // A start call with a null sender shows the archive text and takes 1000 as the whole.
  EXPECT_EQ(Driver.ProgressOverlay(nullptr, true, 1000), 0);
  EXPECT_EQ(Window.Texts, std::vector<std::string>{"Loading archive ..."});
  EXPECT_EQ(Window.Shown, 1);
  TBitmap32& b = Driver.FProgress.Bitmap();
  EXPECT_EQ(b.Pixel(0, 0), 0xBB000000u);
  // Half of the whole fills x 3 to 99 on rows 15 to 26, matching BarRect's half-full case below,
  // while x 100 and rows 14 and 27 keep the background.
  Driver.ProgressOverlay(nullptr, false, 500);
  EXPECT_EQ(b.Pixel(3, 15), 0xBBFFFFFFu);
  EXPECT_EQ(b.Pixel(3 + 97 - 1, 26), 0xBBFFFFFFu);
  EXPECT_EQ(b.Pixel(3 + 97, 20), 0xBB000000u);
  EXPECT_EQ(b.Pixel(3, 14), 0xBB000000u);
  EXPECT_EQ(b.Pixel(3, 27), 0xBB000000u);
  Driver.ProgressOverlay(nullptr, false, 100);  // the bar never shrinks
  EXPECT_EQ(b.Pixel(50, 20), 0xBBFFFFFFu);
  EXPECT_EQ(Window.Hidden, 0);
  Driver.ProgressOverlay(nullptr, false, 1000);
  EXPECT_EQ(Window.Hidden, 1);
  int sender = 0;
  // A non-null sender switches to the thumbnail text, and with a whole of 0 later values draw no
  // bar.
  Driver.ProgressOverlay(&sender, true, 0);
  EXPECT_EQ(Window.Texts.back(), "Calculate thumbnails ...");
  Driver.ProgressOverlay(&sender, false, 5);
  EXPECT_EQ(b.Pixel(3, 15), 0xBB000000u);  // a whole of 0 draws no bar
}

TEST(ProgressOverlayTest, BarRectArithmetic) {
  struct TCase {
    const char* Name;
    int64_t Value, Total;
    TRect Expected;
  };
  // The expected right edges fit 3 + Value * 194 / Total, truncated: 50/100 gives 3 + 97 = 100,
  // 1/3 gives 3 + 64 = 67, a whole of -1 gives 3 - 970 = -967, and 2^62 over 2^62 gives the full
  // 197; a whole of 0 gives an empty rectangle.
  const TCase cases[] = {
      {"half", 50, 100, {3, 15, 100, 27}},
      {"truncates", 1, 3, {3, 15, 67, 27}},
      {"zero whole", 5, 0, {}},
      {"unknown size (-1)", 5, -1, {3, 15, -967, 27}},
      {"huge values do not overflow", int64_t{1} << 62, int64_t{1} << 62, {3, 15, 197, 27}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TProgressOverlay::BarRect(c.Value, c.Total, 200, 30), c.Expected) << c.Name;
}

// The direction calls and the grouping, in order.
std::vector<std::string> DirectionCalls(const std::vector<std::string>& Calls) {
  std::vector<std::string> out;
  for (const auto& c : Calls)
    if (c == "rtl" || c == "ltr" || c == "recalc") out.push_back(c);
  return out;
}

std::string ComicInfo(const std::string& Manga) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<ComicInfo xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "  <Title>Vol. 1</Title>\n  <Manga>" +
         Manga + "</Manga>\n</ComicInfo>\n";
}

TEST_F(TDriverFixture, ComicInfoMangaFlagTurnsTheBookRightToLeft) {
  const std::string rtl = ComicInfo("YesAndRightToLeft");
  // Only "YesAndRightToLeft" turns a book right to left, whether found in a folder, zip or rar, at
  // the root or in the book's own folder, in any letter case. "Yes", "No", a truncated file, a
  // value reached only through a DTD entity and the option turned off all leave the direction
  // alone.
  const struct {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Files;  // name in the book, content
    const char* Kind;                                        // "folder", "zip", "rar"
    bool Option;
    bool RightToLeft;
  } cases[] = {
      {"folder, right to left", {{"ComicInfo.xml", rtl}}, "folder", true, true},
      {"zip, right to left", {{"ComicInfo.xml", rtl}}, "zip", true, true},
      {"zip, in the book's own folder", {{"book/comicinfo.XML", rtl}}, "zip", true, true},
      {"rar, right to left", {{"ComicInfo.xml", rtl}}, "rar", true, true},
      {"manga read left to right", {{"ComicInfo.xml", ComicInfo("Yes")}}, "zip", true, false},
      {"not a manga", {{"ComicInfo.xml", ComicInfo("No")}}, "rar", true, false},
      {"no ComicInfo.xml", {}, "zip", true, false},
      {"damaged", {{"ComicInfo.xml", rtl.substr(0, rtl.size() - 8)}}, "folder", true, false},
      {"entity",
       {{"ComicInfo.xml",
         "<!DOCTYPE x [<!ENTITY e \"YesAndRightToLeft\">]>"
         "<ComicInfo><Manga>&e;</Manga></ComicInfo>"}},
       "zip",
       true,
       false},
      {"option off", {{"ComicInfo.xml", rtl}}, "folder", false, false},
      {"option off, rar", {{"ComicInfo.xml", rtl}}, "rar", false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets its own staging folder, so files from earlier cases never reach a later book;
    // a zip is packed from that folder with the 7z tool, and a rar gets the same entries.
    const std::string stage = Dir / ("stage" + std::to_string(n));
    std::filesystem::create_directories(stage + "/book");
    std::vector<TRarEntry> rar = {{"book/p1.png", Png()}, {"book/p2.png", Png()}};
    testing::WriteFile(stage + "/book/p1.png", Png());
    testing::WriteFile(stage + "/book/p2.png", Png());
    for (const auto& f : c.Files) {
      testing::WriteFile(stage + "/" + f.first, f.second);
      rar.push_back({f.first, std::vector<uint8_t>(f.second.begin(), f.second.end())});
    }
    std::string path = stage;
    if (std::string(c.Kind) == "zip") {
      path = Dir / ("book" + std::to_string(n) + ".cbz");
      ASSERT_EQ(std::system(
                    ("cd '" + stage + "' && 7z a -tzip -bso0 '" + path + "' . >/dev/null").c_str()),
                0);
    } else if (std::string(c.Kind) == "rar") {
      path = Dir / ("book" + std::to_string(n) + ".cbr");
      testing::WriteRarFile(path, 5, rar);
    }
    ++n;
    Window.Calls.clear();
    Driver.FOptions.FComicInfoDirection = c.Option;
    Driver.LoadArchives({path});
    // ComicInfo.xml never counts as a page, so every book has just its two images.
    EXPECT_EQ(Driver.Book().Count(), 2u);
    // Only a book that asks for it, or the book after one, tells the window its direction.
    std::vector<std::string> want;
    if (c.RightToLeft) want.push_back("rtl");
    want.push_back("recalc");
    EXPECT_EQ(DirectionCalls(Window.Calls), want);
    if (c.RightToLeft) {
      // The next book without a direction of its own hands the choice back to the user.
      testing::WriteFile(Dir / "plain.png", Png());
      Window.Calls.clear();
      Driver.LoadArchives({Dir / "plain.png"});
      // The first plain book after a right-to-left one sends "ltr" once; the one after it sends
      // nothing.
      EXPECT_EQ(DirectionCalls(Window.Calls), (std::vector<std::string>{"ltr", "recalc"}));
      Window.Calls.clear();
      Driver.LoadArchives({Dir / "plain.png"});
      EXPECT_EQ(DirectionCalls(Window.Calls), (std::vector<std::string>{"recalc"}));
    }
  }
}

}  // namespace
}  // namespace brivell
