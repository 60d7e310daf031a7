// Opening books through the window: command line, errors, refusals while loading, the
// password prompt and the progress overlay.

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "WindowFixture.h"
#include "main/PasswordDlg.h"

namespace brivell::test {
namespace {

using enum TCommandId;

TEST_F(WindowTest, CommandLineOpensTheBooksInOrder) {
  CreateWindow({"book:3", "book:2"});
  EXPECT_EQ(Driver->Loaded, (std::vector<std::string>{"book:3", "book:2"}));
  EXPECT_EQ(Book->ImageCount(), 5);
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(Form->windowTitle(), "page1.png");
  EXPECT_TRUE(Errors.empty());
  EXPECT_GE(Book->CacheRefreshes, 1) << "the spreads around the page are prepared afterwards";
}

TEST_F(WindowTest, BadPathsReportTheErrorAndTheOthersLoad) {
  CreateWindow({"/no/such/book.cbz", "book:2"});
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "Error when loading file /no/such/book.cbz");
  EXPECT_EQ(Book->ImageCount(), 2);
  EXPECT_EQ(Current(), 0);
}

TEST_F(WindowTest, LoadErrorTextIsTheTranslatedFormat) {
  CreateWindow();
  EXPECT_EQ(Form->Loader().LoadErrorText("/a b/ü.cbz"), "Error when loading file /a b/ü.cbz");
}

TEST_F(WindowTest, ALoadDuringALoadIsRefused) {
  CreateWindow({"book:3"});
  Form->State().FArchivesLoading = true;
  EXPECT_FALSE(Cmd(acLoadFiles).IsEnabled());
  EXPECT_FALSE(Cmd(acOpenFolder).IsEnabled());
  Form->Loader().LoadArchives({"book:7"}, nullptr);
  EXPECT_EQ(Book->ImageCount(), 3) << "the book stays as it is";
  Form->State().FArchivesLoading = false;
  Open({"book:7"});
  EXPECT_EQ(Book->ImageCount(), 7);
  // The position is stored before the refusal, and again when the book is replaced.
  EXPECT_EQ(Driver->Stored, (std::vector<int>{0, 0}));
}

TEST_F(WindowTest, ResumeShowsTheLastPageReadOfASingleBook) {
  CreateWindow();
  Driver->LastPages["book:20"] = 12;
  Open({"book:20"});
  EXPECT_EQ(Current(), 12);
  Driver->LastPages["book:5"] = 3;
  Open({"book:20", "book:5"});
  EXPECT_EQ(Current(), 0) << "two books start at the first page";
}

TEST_F(WindowTest, LastOpenFolderIsTheFolderOfTheLastPath) {
  CreateWindow();
  Open({"/books/a/book:2", "/books/b/book:1"});
  EXPECT_EQ(Config->getOption(opt::lastopenfolder, std::string()), "/books/b/");
}

TEST_F(WindowTest, PasswordIsAskedOncePerOperationAndKept) {
  CreateWindow();
  TBookLoader& L = Form->Loader();
  int prompts = 0;
  L.OnPasswordPrompt = [&]() {
    ++prompts;
    Form->PasswordDlg().Password()->setText("secret");
    return true;
  };
  std::string pw;
  L.EnterPasswordScope();
  L.EnterPasswordScope();
  EXPECT_EQ(L.AskPassword(pw), 0);
  EXPECT_EQ(pw, "secret");
  L.LeavePasswordScope();
  pw.clear();
  EXPECT_EQ(L.AskPassword(pw), 0);
  EXPECT_EQ(pw, "secret");
  EXPECT_EQ(prompts, 1) << "one prompt for the whole operation";
  L.LeavePasswordScope();
  EXPECT_FALSE(Form->State().FPasswordDefined);
  L.OnPasswordPrompt = [&]() {
    ++prompts;
    EXPECT_EQ(Form->PasswordDlg().Password()->text(), "secret") << "pre-filled";
    return false;
  };
  L.EnterPasswordScope();
  EXPECT_EQ(L.AskPassword(pw), 1) << "a cancelled prompt refuses";
  L.LeavePasswordScope();
  EXPECT_EQ(prompts, 2);
}

TEST_F(WindowTest, TheOpenDialogPreviewNeverPrompts) {
  CreateWindow();
  int prompts = 0;
  Form->Loader().OnPasswordPrompt = [&]() { return ++prompts, true; };
  Form->State().FSelectingFile = true;
  std::string pw;
  EXPECT_EQ(Form->Loader().AskPassword(pw), 1);
  EXPECT_EQ(prompts, 0);
}

TEST_F(WindowTest, PasswordDialogIsTheRealModalDialog) {
  CreateWindow();
  TPasswordDlg& dlg = Form->PasswordDlg();
  EXPECT_EQ(dlg.windowTitle(), "Password");
  EXPECT_EQ(dlg.Password()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(dlg.OkButton()->isDefault());
  QTimer::singleShot(0, &dlg, [&dlg]() {
    dlg.Password()->setText("abc");
    dlg.OkButton()->click();
  });
  std::string pw;
  Form->Loader().EnterPasswordScope();
  EXPECT_EQ(Form->Loader().AskPassword(pw), 0);
  EXPECT_EQ(pw, "abc");
  Form->Loader().LeavePasswordScope();
  QTimer::singleShot(0, &dlg, [&dlg]() { dlg.CancelButton()->click(); });
  Form->Loader().EnterPasswordScope();
  EXPECT_EQ(Form->Loader().AskPassword(pw), 1);
  Form->Loader().LeavePasswordScope();
}

TEST_F(WindowTest, ProgressOverlayBarOnlyGrows) {
  CreateWindow();
  TBookLoader& L = Form->Loader();
  TViewLayer& layer = Form->View().Layer(lyProgress);
  L.ProgressOverlay(true, 4);
  ASSERT_TRUE(layer.Visible);
  ASSERT_EQ(layer.Bitmap.Width(), 200);
  ASSERT_EQ(layer.Bitmap.Height(), 30);
  EXPECT_EQ(layer.Location, QPoint(0, Form->View().DisplayHeight() - 30));
  EXPECT_EQ(layer.Bitmap.Pixel(100, 20), 0xBB000000u);
  L.ProgressOverlay(false, 2);  // bar from x 3 to 3 + 194 * 2 / 4 = 100
  EXPECT_EQ(layer.Bitmap.Pixel(99, 20), 0xBBFFFFFFu);
  EXPECT_EQ(layer.Bitmap.Pixel(100, 20), 0xBB000000u);
  L.ProgressOverlay(false, 1);
  EXPECT_EQ(layer.Bitmap.Pixel(99, 20), 0xBBFFFFFFu) << "never erased";
  L.ProgressOverlay(false, 4);
  EXPECT_FALSE(layer.Visible);
  L.ProgressOverlay(true, 0);
  L.ProgressOverlay(false, 1);
  EXPECT_EQ(layer.Bitmap.Pixel(50, 20), 0xBB000000u) << "a total of 0 draws no bar";
}

TEST_F(WindowTest, ClosingDuringALoadStopsTheSources) {
  CreateWindow();
  Form->State().FArchivesLoading = true;
  Form->close();
  EXPECT_TRUE(Form->Loader().Closing());
  EXPECT_TRUE(Errors.empty());
  Form->State().FArchivesLoading = false;
}

}  // namespace
}  // namespace brivell::test
