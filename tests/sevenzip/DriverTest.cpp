// The 7-Zip sources under the reader's real load driver: the early first page, the one
// password prompt per open operation, closing during extraction and the error reports.

#include <gtest/gtest.h>

#include <functional>

#include "TestUtil.h"
#include "reader/LoadDriver.h"
#include "reader/QuietLoadWindow.h"
#include "sources/SourceSelection.h"
#include "sources/sevenzip/SevenArchive.h"

namespace brivell::sevenzip::test {
namespace {

namespace fs = std::filesystem;

// Stands in for the reader window, recording each page shown, each box and each password dialog;
// Driver must point at the driver under test before any callback, which the fixture's constructor
// sees to.
class TFakeWindow : public ::brivell::test::TQuietLoadWindow {
 public:
  TLoadDriver* Driver = nullptr;
  std::vector<int32_t> Displayed;
  // Book size and the first entry's byte count at each early display.
  std::vector<std::pair<size_t, int64_t>> EarlyShown;
  std::vector<std::string> ErrorBoxes;
  std::vector<std::string> WarningBoxes;
  int PasswordDialogs = 0;
  std::string DialogAnswer = "pw";
  bool DialogConfirms = true;
  std::function<void()> OnProcessMessages;

  void DisplayPage(int32_t Index, bool) override {
    Displayed.push_back(Index);
    // Also moves the book's current image, so the driver sees the displayed page as current.
    Driver->Book().SetCurrentImage(Index);
  }
  void ShowFirstPageEarly() override {
    // The first entry must be a TImageStream; recording its byte count lets a test check the page
    // was complete when shown early.
    auto& first = static_cast<TImageStream&>(Driver->Book()[0]);
    EarlyShown.emplace_back(Driver->Book().Count(), first.FStream.Size());
    DisplayPage(0, true);
  }
  void ShowLoadingError(const std::string& FileName, bool Warning) override {
    (Warning ? WarningBoxes : ErrorBoxes).push_back(FileName);
  }
  bool RunPasswordDialog(std::string& Password) override {
    ++PasswordDialogs;
    // Password is filled even when the dialog is cancelled; DialogConfirms false is how a test
    // cancels.
    Password = DialogAnswer;
    return DialogConfirms;
  }
  void ProcessMessages() override {
    if (OnProcessMessages) OnProcessMessages();
  }
  // The close request may arrive at any refresh too: the hook runs there as well.
  void RefreshPageInfo() override {
    if (OnProcessMessages) OnProcessMessages();
  }
};

// Every book opens as comic 3 at LastPage; a nonzero LastPage makes the driver resume there
// instead of showing page 0 early.
class TFakeSettings : public ILoadSettings {
 public:
  int32_t LastPage = 0;
  TComicRow OpenComic(const std::string&) override { return {3, LastPage}; }
  void SetLastOpenFolder(const std::string&) override {}
};

struct TDriverFixture {
  TFakeWindow Window;
  TFakeSettings Settings;
  TBook BookEntries;
  // Members are built in declaration order, so the book, window and settings exist before the
  // driver that takes them; Window.Driver is set only in the constructor body, once Driver exists.
  TLoadDriver Driver{BookEntries, Window, Settings};
  TDriverFixture() { Window.Driver = &Driver; }
  std::vector<std::string> Paths() {
    std::vector<std::string> r;
    for (const auto& e : Driver.Book().Entries()) r.push_back(e->FPath);
    return r;
  }
};

// Pages 01.png ... NN.png of noise, so that each one takes a while to extract.
std::string WriteNumberedPages(const fs::path& Folder, int Count, size_t Size = 50000) {
  std::string names;
  for (int i = 1; i <= Count; ++i) {
    char name[16];
    // Two-digit names: Count 3 gives " 01.png 02.png 03.png", each with a leading space ready to
    // append to an archiver command.
    std::snprintf(name, sizeof name, "%02d.png", i);
    WriteFile(Folder / name, NoiseBytes(Size, uint32_t(i)));
    names += std::string(" ") + name;
  }
  return names;
}

TEST(SevenZipDriver, FirstPageOfAZipIsShownOnceItsBytesAreComplete) {
  TTempDir dir;
  std::string names = WriteNumberedPages(dir.Path(), 10);
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -tzip book.cbz" + names));
  TDriverFixture f;
  f.Driver.AutoLoadArchives({dir / "book.cbz"});
  ASSERT_EQ(f.Window.EarlyShown.size(), 1u);
  // The early page came when the book held one entry whose 50000 bytes were all there.
  EXPECT_EQ(f.Window.EarlyShown[0], std::make_pair(size_t(1), int64_t(50000)));
  // Displayed early, so the driver does not display page 0 again at the end.
  EXPECT_EQ(f.Window.Displayed, (std::vector<int32_t>{0}));
  EXPECT_EQ(f.Driver.Book().Count(), 10u);
  EXPECT_TRUE(f.Window.ErrorBoxes.empty());
}

TEST(SevenZipDriver, NoEarlyPageForSolid7zOrWhenResuming) {
  TTempDir dir;
  WriteFile(dir.Path() / "10.png", NoiseBytes(1000, 1));
  WriteFile(dir.Path() / "2.png", NoiseBytes(1000, 2));
  WriteFile(dir.Path() / "1.png", NoiseBytes(1000, 3));
  // The 7z gets the files as 10, 2, 1 and is solid by default; the zip is used for the resume
  // case.
  ASSERT_TRUE(RunIn(dir.Path(),
                    "7z a -t7z book.cb7 10.png 2.png 1.png && "
                    "7z a -tzip book.cbz 1.png 2.png 10.png"));
  {
    TDriverFixture f;
    f.Driver.AutoLoadArchives({dir / "book.cb7"});
    EXPECT_TRUE(f.Window.EarlyShown.empty());
    EXPECT_EQ(f.Window.Displayed, (std::vector<int32_t>{0}));
    EXPECT_EQ(f.Paths(), (std::vector<std::string>{"1.png", "2.png", "10.png"}));
  }
  {
    TDriverFixture f;
    f.Settings.LastPage = 2;
    f.Driver.AutoLoadArchives({dir / "book.cbz"});
    EXPECT_TRUE(f.Window.EarlyShown.empty());
    // Resuming at page 2 skips the early display and shows only page 2.
    EXPECT_EQ(f.Window.Displayed, (std::vector<int32_t>{2}));
  }
}

TEST(SevenZipDriver, OnePasswordPromptPerOpenOperation) {
  TTempDir dir;
  std::string names = WriteNumberedPages(dir.Path(), 8, 2000);
  ASSERT_TRUE(RunIn(dir.Path(),
                    "7z a -tzip -ppw a.cbz" + names + " && 7z a -t7z -mhe=on -ppw b.cb7" + names));
  TDriverFixture f;
  // Both encrypted books in one call share a single prompt; 8 pages each makes 16.
  f.Driver.LoadArchives({dir / "a.cbz", dir / "b.cb7"});
  EXPECT_EQ(f.Window.PasswordDialogs, 1);
  EXPECT_EQ(f.Driver.Book().Count(), 16u);
  EXPECT_TRUE(f.Window.ErrorBoxes.empty());
  // The next operation asks again.
  f.Driver.LoadArchives({dir / "a.cbz"});
  EXPECT_EQ(f.Window.PasswordDialogs, 2);
}

TEST(SevenZipDriver, CancelledPromptFailsTheFileWithOneErrorBox) {
  TTempDir dir;
  std::string names = WriteNumberedPages(dir.Path(), 3, 2000);
  ASSERT_TRUE(RunIn(dir.Path(),
                    "7z a -t7z -mhe=on -ppw b.cb7" + names + " && 7z a -tzip -ppw a.cbz" + names));
  // The header-encrypted 7z and the data-encrypted zip must each end in one dialog and one error
  // box naming the book.
  for (const char* book : {"b.cb7", "a.cbz"}) {
    SCOPED_TRACE(book);
    TDriverFixture f;
    f.Window.DialogConfirms = false;
    f.Driver.LoadArchives({dir / book});
    EXPECT_EQ(f.Window.PasswordDialogs, 1);
    EXPECT_EQ(f.Window.ErrorBoxes, (std::vector<std::string>{dir / book}));
  }
}

TEST(SevenZipDriver, ClosingDuringExtractionStopsWithoutAnErrorBox) {
  TTempDir dir;
  std::string names = WriteNumberedPages(dir.Path(), 30, 20000);
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -tzip book.cbz" + names + " && 7z a -t7z book.cb7" + names));
  for (const char* book : {"book.cbz", "book.cb7"}) {
    SCOPED_TRACE(book);
    TDriverFixture f;
    // Raises the close flag from inside loading once five pages are in; it runs from
    // ProcessMessages and RefreshPageInfo alike.
    f.Window.OnProcessMessages = [&] {
      if (f.Driver.FArchivesLoading && f.Driver.Book().Count() >= 5) f.Driver.FClosing = true;
    };
    // The same book twice: the second path must be skipped too, so fewer than the 30 pages of one
    // copy are kept and loading ends cleanly.
    f.Driver.LoadArchives({dir / book, dir / book});
    EXPECT_TRUE(f.Window.ErrorBoxes.empty());
    EXPECT_LT(f.Driver.Book().Count(), 30u);
    EXPECT_FALSE(f.Driver.FArchivesLoading);
  }
}

TEST(SevenZipDriver, BadFilesAndAMissingLibraryAreReportedAndTheNextPathLoads) {
  TTempDir dir;
  WriteFile(dir.Path() / "1.png", TinyPng(1));
  ASSERT_TRUE(RunIn(dir.Path(), "7z a -tzip good.cbz 1.png"));
  // A file that starts like a zip and a file that is not gzip, both before a good book, must each
  // give one error box without stopping the good one.
  WriteFile(dir.Path() / "bad.cbz", std::string("PK not really"));
  WriteFile(dir.Path() / "bad.cbt.gz", std::string("not gzip"));
  {
    TDriverFixture f;
    f.Driver.LoadArchives({dir / "bad.cbz", dir / "bad.cbt.gz", dir / "good.cbz"});
    EXPECT_EQ(f.Window.ErrorBoxes, (std::vector<std::string>{dir / "bad.cbz", dir / "bad.cbt.gz"}));
    EXPECT_EQ(f.Paths(), (std::vector<std::string>{"1.png"}));
  }
  {
    // Pointing the library at a file that does not exist fails the archive, while the plain image
    // 1.png still loads under its full path; the name is restored right after loading so later
    // tests use the real library.
    SetSevenZipLibraryName(dir / "7z.so");
    TDriverFixture f;
    f.Driver.LoadArchives({dir / "good.cbz", dir / "1.png"});
    SetSevenZipLibraryName(k7zLibraryName);
    EXPECT_EQ(f.Window.ErrorBoxes, (std::vector<std::string>{dir / "good.cbz"}));
    EXPECT_EQ(f.Paths(), (std::vector<std::string>{dir / "1.png"}));
  }
}

TEST(SevenZipDriver, OpenDialogPreviewNeverPrompts) {
  TTempDir dir;
  WriteFile(dir.Path() / "2.png", TinyPng(0x00FF00));
  WriteFile(dir.Path() / "1.png", TinyPng(0xFF0000));
  ASSERT_TRUE(RunIn(dir.Path(),
                    "7z a -t7z -mhe=on -ppw locked.cb7 2.png 1.png && "
                    "7z a -tzip -ppw data.cbz 2.png 1.png && 7z a -tzip open.cbz 2.png 1.png"));
  TDriverFixture f;
  // Preview mode: the driver must not prompt, count a password or fill its book.
  f.Driver.FSelectingFile = true;
  TBitmap32 bitmap;
  // Encrypted headers: the archive cannot be opened without a password, a warning box.
  LoadPreviewImage(bitmap, dir / "locked.cb7", {}, f.Driver);
  EXPECT_EQ(f.Window.WarningBoxes, (std::vector<std::string>{dir / "locked.cb7"}));
  EXPECT_TRUE(bitmap.Empty());
  // Encrypted data: listed, but the page cannot be read.
  EXPECT_THROW(LoadPreviewImage(bitmap, dir / "data.cbz", {}, f.Driver), EBrivellError);
  EXPECT_EQ(f.Window.PasswordDialogs, 0);
  // A plain book previews its first page in book order.
  LoadPreviewImage(bitmap, dir / "open.cbz", {}, f.Driver);
  // Red: 1.png, stored second, is the first page in book order.
  EXPECT_EQ(bitmap.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(f.Driver.FPasswordCount, 0);
  EXPECT_TRUE(f.Driver.Book().Empty());
}

}  // namespace
}  // namespace brivell::sevenzip::test
