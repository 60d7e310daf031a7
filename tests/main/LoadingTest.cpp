// Opening books through the window: the command line, error boxes, refusals while loading,
// and real books (a folder of PNG pages, a .cbz archive) through the real engine.

#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>

#include "WindowFixture.h"
#include "brivellutils/ImageDecode.h"
#include "main/PasswordDlg.h"
#include "main/ReaderEngine.h"
#include "sources/Archive.h"

namespace brivell::test {
namespace {

using enum TCommandId;

TEST_F(WindowTest, CommandLineOpensTheBooksInOrder) {
  CreateWindow({"book:3", "book:2"});
  EXPECT_EQ(Book->Loaded, (std::vector<std::string>{"book:3", "book:2"}));
  EXPECT_EQ(Book->ImageCount(), 5);
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(Form->windowTitle(), "page1.png");
  EXPECT_TRUE(Errors.empty());
  EXPECT_GE(Book->CacheRefreshes, 1) << "the spreads around the page are prepared afterwards";
}

TEST_F(WindowTest, LoadErrorTextIsTheTranslatedFormat) {
  CreateWindow();
  EXPECT_EQ(Form->Loader().LoadErrorText("/a b/ü.cbz"), "Error when loading file /a b/ü.cbz");
}

TEST_F(WindowTest, LoadCommandsAreDisabledDuringALoad) {
  CreateWindow({"book:3"});
  Book->FLoading = true;
  EXPECT_FALSE(Cmd(acLoadFiles).IsEnabled());
  EXPECT_FALSE(Cmd(acOpenFolder).IsEnabled());
  EXPECT_FALSE(Cmd(acThumbSlider).IsEnabled());
  Key(Qt::Key_L);
  EXPECT_EQ(OpenDialogs, 0);
  Book->FLoading = false;
  Key(Qt::Key_L);
  EXPECT_EQ(OpenDialogs, 1);
}

TEST_F(WindowTest, DroppedFilesOpenAndNonFilesAreIgnored) {
  CreateWindow();
  Form->Loader().AcceptFiles({});
  EXPECT_TRUE(Book->Loaded.empty());
  Form->Loader().AcceptFiles({"book:4"});
  Settle();
  EXPECT_EQ(Book->ImageCount(), 4);
}

TEST_F(WindowTest, DropsOpenLocalFilesOnly) {
  CreateWindow();
  auto drop = [this](const QList<QUrl>& Urls) {
    QMimeData data;
    data.setUrls(Urls);
    // A drop is delivered to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &enter);
    QDropEvent e(QPointF(50, 50), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &e);
    Settle();
  };
  drop({QUrl("https://example.invalid/book.cbz")});
  EXPECT_TRUE(Book->Loaded.empty()) << "a URL that is not a local file is not acted on";
  drop({QUrl::fromLocalFile("/books/book:3"), QUrl::fromLocalFile("/books/book:2")});
  EXPECT_EQ(Book->Loaded, (std::vector<std::string>{"/books/book:3", "/books/book:2"}));
  EXPECT_EQ(Book->ImageCount(), 5);
}

TEST_F(WindowTest, MouseSideButtonsLoadTheNeighbourFiles) {
  CreateWindow();
  auto click = [this](Qt::MouseButton B) {
    QWidget* vp = Form->View().viewport();
    QMouseEvent e(QEvent::MouseButtonRelease, QPointF(20, 20), vp->mapToGlobal(QPointF(20, 20)), B,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  click(Qt::BackButton);
  EXPECT_TRUE(Book->Neighbours.empty()) << "disabled without a book";
  Open({"book:2"});
  click(Qt::BackButton);
  click(Qt::ForwardButton);
  EXPECT_EQ(Book->Neighbours, (std::vector<int>{-1, +1}));
}

TEST_F(WindowTest, OpenDialogFilterListsTheBookTypes) {
  CreateWindow();
  const std::string f = Form->Loader().OpenDialogFilter();
  EXPECT_EQ(f.rfind("All supported files|*.cbr;*.cbz;*.cbt;*.cb7;*.rar;*.zip;", 0), 0u);
  EXPECT_NE(f.find("|Comics (*.cbr;*.cbz;*.cbt;*.cb7)|*.cbr;*.cbz;*.cbt;*.cb7|"),
            std::string::npos);
  EXPECT_NE(f.find("|Images (*.jpeg; *.jpg;"), std::string::npos);
  EXPECT_NE(f.find("*.tif;*.avif;*.jxl;*.heic;*.heif;"), std::string::npos);
}

TEST_F(WindowTest, PasswordDialogIsModalAndKeepsItsText) {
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
  EXPECT_TRUE(Form->Loader().RunPasswordDialog(pw));
  EXPECT_EQ(pw, "abc");
  QTimer::singleShot(0, &dlg, [&dlg]() {
    EXPECT_EQ(dlg.Password()->text(), "abc") << "pre-filled with the previous password";
    dlg.CancelButton()->click();
  });
  EXPECT_FALSE(Form->Loader().RunPasswordDialog(pw));
}

TEST(TranslateControlsTest, CaptionsPassThroughTheCatalogueButEditTextsDoNot) {
  TPasswordDlg dlg([](const std::string& T) { return "<" + T + ">"; });
  EXPECT_EQ(dlg.windowTitle(), "<Password>");
  EXPECT_EQ(dlg.OkButton()->text(), "<OK>");
  EXPECT_EQ(dlg.CancelButton()->text(), "<Cancel>");
  EXPECT_EQ(dlg.findChild<QLabel*>()->text(), "<Enter password for encrypted archive>");
  dlg.Password()->setText("typed");
  TranslateControls(&dlg, [](const std::string& T) { return "[" + T + "]"; });
  EXPECT_EQ(dlg.Password()->text(), "typed");
}

TEST_F(WindowTest, ProgressOverlayIsLayerTwoAtTheBottomLeft) {
  CreateWindow();
  TBitmap32 b(200, 30);
  b.Clear(0xBB000000u);
  Form->Loader().DrawProgressText(b, "Loading archive ...");
  int light = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 200; ++x) light += (b.Pixel(x, y) & 0xFF) > 0xC0;
  EXPECT_GT(light, 20) << "the caption is drawn in white";
  Form->Loader().ShowProgress(b);
  const TViewLayer& layer = Form->View().Layer(lyProgress);
  EXPECT_TRUE(layer.Visible);
  EXPECT_EQ(layer.Location, QPoint(0, Form->View().DisplayHeight() - 30));
  Form->Loader().HideProgress();
  EXPECT_FALSE(layer.Visible);
}

TEST_F(WindowTest, ClosingMarksTheLoadToStop) {
  CreateWindow({"book:3"});
  Form->close();
  EXPECT_TRUE(Form->Closing());
  EXPECT_EQ(Book->Stored, 1) << "the reading position is stored on close";
}

// --- the real engine ---

class RealBookTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Books = Dir / "books";
    std::filesystem::create_directories(Books / "folder book");
    for (int i = 1; i <= 4; ++i)
      WriteFile(Books / "folder book" / ("p" + std::to_string(i) + ".png"),
                Png(300, 400 + 10 * i, 0xFF000000u | uint32_t(0x202020 * i)));
    WriteZip(Books / "zipped é.cbz", {{"b/10.png", Png(200, 300, 0xFFFF0000u)},
                                      {"b/2.png", Png(210, 300, 0xFF00FF00u)},
                                      {"b/1.png", Png(220, 300, 0xFF0000FFu)}});
    WriteFile(Books / "notes.txt", {'h', 'i'});
    WriteFile(Books / "broken.cbz", {'P', 'K', 3, 4, 0, 0});
  }
  void CreateReal(std::vector<std::string> CommandLine) {
    auto engine = std::make_unique<TReaderEngine>(*Config, 1);
    Engine = engine.get();
    CreateWindow(std::move(CommandLine), 1000, 700, std::move(engine));
  }
  std::string P(const std::string& Name) const { return (Books / Name).string(); }

  std::filesystem::path Books;
  TReaderEngine* Engine = nullptr;
};

TEST_F(RealBookTest, ACbzOpensInNaturalOrderAndTurns) {
  CreateReal({P("zipped é.cbz")});
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  ASSERT_EQ(Form->Book().ImageCount(), 3);
  EXPECT_EQ(Form->Book().ImagePath(0), "b/1.png");
  EXPECT_EQ(Form->Book().ImagePath(2), "b/10.png");
  EXPECT_EQ(Current(), 0);
  EXPECT_EQ(Form->windowTitle(), "b/1.png");
  EXPECT_EQ(Form->View().Bitmap().Width(), 220);
  EXPECT_EQ(Form->View().Bitmap().Pixel(5, 5), 0xFF0000FFu);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Form->View().Bitmap().Pixel(5, 5), 0xFF00FF00u);
  Key(Qt::Key_End);
  EXPECT_EQ(Form->windowTitle(), "b/10.png");
  EXPECT_EQ(Config->getOption(opt::lastopenfolder, std::string()), Books.string() + "/");
}

TEST_F(RealBookTest, TheNextPageTabShowsWithoutThePointerMoving) {
  // An archive's first page is on screen before the rest of the book is read and before the
  // page commands are enabled, and no resize follows to show it again: the tab must still
  // come once "Next page" is enabled.
  CreateReal({});
  // The window's own resize redraw would show the page again and hide the fault.
  ASSERT_TRUE(QTest::qWaitFor([&]() { return !Form->ResizeRedisplayTimer().isActive(); }));
  Open({P("zipped é.cbz")});
  // The commands are brought up to date by the idle pass of the window's 10 ms tick: wait for
  // the tab rather than for a number of passes.
  EXPECT_TRUE(QTest::qWaitFor([&]() { return Form->View().Layer(lyRightTab).Visible; }, 10000));
  EXPECT_FALSE(Form->View().Layer(lyLeftTab).Visible);
}

TEST_F(RealBookTest, TwoBooksInDoublePageModeShareNoSpread) {
  Config->setOption(opt::dblpage, true);
  CreateReal({P("folder book"), P("zipped é.cbz")});
  ASSERT_EQ(Form->Book().ImageCount(), 7);
  EXPECT_EQ(Form->Book().PageInfo().Text, "1,2/7");
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Form->Book().PageInfo().Text, "3,4/7");
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Form->Book().PageInfo().Text, "5,6/7") << "the second book starts a new spread";
  Cmd(acJapaneseMode).Execute();
  Settle();
  EXPECT_EQ(Form->Book().PageInfo().Text, "6,5/7");
  Key(Qt::Key_PageUp);  // in Japanese mode towards the end of the book
  EXPECT_EQ(Form->Book().PageInfo().Text, "7/7");
}

TEST_F(RealBookTest, AMangaWithItsComicInfoFlagOpensRightToLeft) {
  Config->setOption(opt::dblpage, true);
  std::filesystem::create_directories(Books / "manga");
  for (int i = 1; i <= 4; ++i)
    WriteFile(Books / "manga" / ("p" + std::to_string(i) + ".png"), Png(300, 400, 0xFF808080u));
  const std::string xml =
      "<?xml version=\"1.0\"?><ComicInfo><Manga>YesAndRightToLeft</Manga></ComicInfo>";
  WriteFile(Books / "manga" / "ComicInfo.xml", std::vector<uint8_t>(xml.begin(), xml.end()));
  CreateReal({P("manga")});
  ASSERT_EQ(Form->Book().ImageCount(), 4);
  EXPECT_TRUE(Cmd(acJapaneseMode).Checked);
  EXPECT_EQ(Form->Book().PageInfo().Text, "2,1/4");
  EXPECT_FALSE(Config->getOption(opt::japanesemode)) << "the user's own choice is kept";

  // Ctrl+J wins for the rest of the book, and is the user's choice from then on.
  Key(Qt::Key_J, Qt::ControlModifier);
  EXPECT_FALSE(Cmd(acJapaneseMode).Checked);
  EXPECT_EQ(Form->Book().PageInfo().Text, "1,2/4");
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Form->Book().PageInfo().Text, "3,4/4");

  // The manga again, then a book without a direction of its own: back to the user's choice.
  Form->Loader().AutoLoadArchives({P("manga")}, nullptr);
  Settle();
  EXPECT_TRUE(Cmd(acJapaneseMode).Checked);
  Form->Loader().AutoLoadArchives({P("folder book")}, nullptr);
  Settle();
  EXPECT_FALSE(Cmd(acJapaneseMode).Checked);
  EXPECT_EQ(Form->Book().PageInfo().Text, "1,2/4");
}

TEST_F(RealBookTest, BadPathsShowTheErrorBoxAndTheOthersLoad) {
  CreateReal({P("missing.cbz"), P("broken.cbz"), P("notes.txt"), P("folder book")});
  ASSERT_EQ(Errors.size(), 2u);
  EXPECT_EQ(Errors[0], "Error when loading file " + P("missing.cbz"));
  EXPECT_EQ(Errors[1], "Error when loading file " + P("broken.cbz"));
  EXPECT_EQ(Form->Book().ImageCount(), 4) << "a .txt file is ignored silently";
  EXPECT_EQ(Current(), 0);
}

TEST_F(RealBookTest, ABookWhosePagesAllFailShowsNothingAndGoesOn) {
  WriteZip(Books / "bad pages.cbz",
           {{"1.png", {0x89, 'P', 'N', 'G', 1, 2}}, {"2.jpg", {0xFF, 0xD8, 0xFF, 0}}});
  CreateReal({P("bad pages.cbz")});
  EXPECT_EQ(Form->Book().ImageCount(), 2);
  EXPECT_TRUE(Form->View().Bitmap().Empty());
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Current(), 1);
  EXPECT_TRUE(Form->View().Bitmap().Empty());
}

TEST_F(RealBookTest, ResumeOpensASingleBookAtItsLastPage) {
  CreateReal({P("folder book")});
  Key(Qt::Key_End);
  ASSERT_EQ(Current(), 3);
  Form->Loader().AutoLoadArchives({P("zipped é.cbz")}, nullptr);  // stores the position
  Settle();
  Form->Loader().AutoLoadArchives({P("folder book")}, nullptr);
  Settle();
  EXPECT_EQ(Current(), 3);
  Form->Loader().AutoLoadArchives({P("folder book"), P("zipped é.cbz")}, nullptr);
  Settle();
  EXPECT_EQ(Current(), 0) << "two books start at the first page";
}

TEST_F(RealBookTest, ALoadDuringALoadIsRefused) {
  CreateReal({P("folder book")});
  ASSERT_EQ(Form->Book().ImageCount(), 4);
  Engine->Driver().FArchivesLoading = true;
  EXPECT_FALSE(Cmd(acLoadFiles).IsEnabled());
  EXPECT_FALSE(Cmd(acNextVolume).IsEnabled());
  Form->Loader().AutoLoadArchives({P("zipped é.cbz")}, nullptr);
  EXPECT_EQ(Form->Book().ImageCount(), 4) << "the book stays as it is";
  Engine->Driver().FArchivesLoading = false;
  Form->Loader().AutoLoadArchives({P("zipped é.cbz")}, nullptr);
  Settle();
  EXPECT_EQ(Form->Book().ImageCount(), 3);
}

TEST_F(RealBookTest, AutomaticBackgroundTakesThePageBorder) {
  TBitmap32 page(200, 300);
  page.Clear(0xFFFFFFFFu);
  page.FillRect({20, 20, 180, 280}, 0xFF203040u);
  std::vector<uint8_t> png;
  EncodeImage(page, TImageType::itPng, png);
  std::filesystem::create_directories(Books / "white");
  WriteFile(Books / "white" / "1.png", png);
  WriteFile(Books / "white" / "2.png", Png(200, 300, 0xFF102030u));
  Config->setOption(opt::autobackground, true);
  CreateReal({P("white")});
  EXPECT_EQ(Form->View().BackColor(), TColor{0xFFFFFF});
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Form->View().BackColor(), TColor{0x302010}) << "0x00BBGGRR of the page colour";
}

TEST_F(RealBookTest, AnAnimatedPagePlaysWithItsDelays) {
  TBitmap32Frames frames;
  for (TColor32 c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u}) {
    TBitmap32Frame& f = frames.Add();
    f.SetSize(64, 64);
    f.Clear(c);
    f.FDelay = 40;
  }
  std::vector<uint8_t> gif;
  EncodeGifFrames(frames, gif);
  std::filesystem::create_directories(Books / "anim");
  WriteFile(Books / "anim" / "a.gif", gif);
  CreateReal({P("anim")});
  ASSERT_EQ(Form->Book().ImageCount(), 1);
  std::set<TColor32> seen;
  for (int i = 0; i < 60 && seen.size() < 4; ++i) {
    Form->IdlePass();
    seen.insert(Form->View().Bitmap().Pixel(10, 10));
    QTest::qWait(10);
  }
  EXPECT_EQ(seen.size(), 4u) << "every frame was shown";
}

// Closing the window while loose pages are still being added: the rest of the list loads
// nothing and no error box appears.
TEST_F(RealBookTest, ClosingDuringALoadStopsItWithoutAnErrorBox) {
  std::filesystem::create_directories(Books / "loose");
  std::vector<std::string> pages;
  for (int i = 0; i < 30; ++i) {
    const auto path = Books / "loose" / ("p" + std::to_string(i) + ".png");
    WriteFile(path, Png(40, 60, 0xFF112233u));
    pages.push_back(path.string());
  }
  CreateReal({});
  QTimer::singleShot(0, Form.get(), [this]() { Form->close(); });
  Form->Loader().AutoLoadArchives(pages, nullptr);
  Settle();
  EXPECT_TRUE(Form->Closing());
  EXPECT_FALSE(Form->Driver().Loading());
  EXPECT_LT(Form->Book().ImageCount(), 30) << "the load stopped at the close";
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// A page larger than the view gets display-size frames; turning to it shows that frame
// itself (no copy), and the view keeps it alive when the book drops its prepared bitmaps.
TEST_F(RealBookTest, ATurnToAReadyPageShowsItsDisplayFrameWithoutACopy) {
  std::filesystem::create_directories(Books / "large");
  for (int i = 1; i <= 3; ++i)
    WriteFile(Books / "large" / ("p" + std::to_string(i) + ".png"),
              Png(1400, 2100, 0xFF000000u | uint32_t(0x402010 * i)));
  CreateReal({P("large")});
  ASSERT_EQ(Form->Book().ImageCount(), 3);
  auto ready = [&](int Spread) {
    std::lock_guard lock(Engine->SpreadLock(Spread));
    return Engine->CurrentResized(Spread) != nullptr;
  };
  for (int i = 0; i < 500 && !ready(1); ++i) {
    Settle();
    QTest::qWait(2);
  }
  ASSERT_TRUE(ready(1)) << "the next page was prepared in the background";
  Key(Qt::Key_PageDown);
  ASSERT_EQ(Current(), 1);
  const TImageViewer& view = Form->View();
  {
    std::lock_guard lock(Engine->SpreadLock(1));
    EXPECT_EQ(&view.Bitmap(), Engine->CurrentResized(1)) << "the frame is shown, not a copy";
  }
  EXPECT_LT(view.Bitmap().Width(), 1400);
  EXPECT_EQ(view.Bitmap().Pixel(5, 5), 0xFF000000u | 0x804020u);

  // The book lets go of its frames; the view still shows (and paints) the page.
  Engine->DropPreparedBitmaps(false);
  EXPECT_EQ(view.Bitmap().Pixel(5, 5), 0xFF000000u | 0x804020u);
  const QImage shot = Form->View().viewport()->grab().toImage();
  EXPECT_EQ(shot.pixel(shot.width() / 2, shot.height() / 2) & 0xFFFFFFu, 0x804020u);

  // Writing to the display bitmap works on a private copy: the shared frame stays intact.
  Key(Qt::Key_PageUp);
  for (int i = 0; i < 500 && !ready(1); ++i) {
    Settle();
    QTest::qWait(2);
  }
  ASSERT_TRUE(ready(1));
  Key(Qt::Key_PageDown);
  Form->View().Bitmap().Clear(0xFFFFFFFFu);
  std::lock_guard lock(Engine->SpreadLock(1));
  ASSERT_NE(Engine->CurrentResized(1), nullptr);
  EXPECT_EQ(Engine->CurrentResized(1)->Pixel(5, 5), 0xFF000000u | 0x804020u);
}

// Text typed into the password prompt and then cancelled is still in the edit box at the
// next prompt.
TEST_F(RealBookTest, ThePasswordPromptKeepsTextTypedBeforeCancel) {
  CreateReal({});
  TLoadDriver& driver = Engine->Driver();
  TPasswordDlg& dlg = Form->PasswordDlg();
  std::string pw;
  driver.EnterPasswordScope();
  QTimer::singleShot(0, &dlg, [&dlg]() {
    dlg.Password()->setText("typed");
    dlg.CancelButton()->click();
  });
  EXPECT_EQ(driver.AskPassword(pw), 1) << "refused";
  driver.LeavePasswordScope();

  driver.EnterPasswordScope();
  std::string shown;
  QTimer::singleShot(0, &dlg, [&dlg, &shown]() {
    shown = dlg.Password()->text().toStdString();
    dlg.OkButton()->click();
  });
  EXPECT_EQ(driver.AskPassword(pw), 0);
  driver.LeavePasswordScope();
  EXPECT_EQ(shown, "typed");
  EXPECT_EQ(pw, "typed");
}

// The sources' progress reports reach the page view: the bar on layer 2 (and on screen)
// grows with every step until the last one hides the layer.
TEST_F(RealBookTest, TheProgressBarGrowsOnTheView) {
  CreateReal({});
  TLoadDriver& driver = Engine->Driver();
  const TViewLayer& layer = Form->View().Layer(lyProgress);
  driver.ProgressOverlay(nullptr, true, 4);
  ASSERT_TRUE(layer.Visible);
  // The bar spans x = 3 .. 3 + 194 * value div 4 (exclusive) on rows 15 .. 26.
  struct TStep {
    const char* Name;
    int64_t Value;
    int End;
  };
  const TStep steps[] = {{"a quarter", 1, 51}, {"half", 2, 100}, {"three quarters", 3, 148}};
  for (const TStep& st : steps) {
    SCOPED_TRACE(st.Name);
    driver.ProgressOverlay(nullptr, false, st.Value);
    ASSERT_TRUE(layer.Visible);
    EXPECT_EQ(layer.Bitmap.Pixel(st.End - 1, 20), TProgressOverlay::kBar) << "inside the bar";
    EXPECT_EQ(layer.Bitmap.Pixel(st.End, 20), TProgressOverlay::kBackground) << "past the bar";
    const QImage shot = Form->View().viewport()->grab().toImage();
    const QPoint at = layer.Location;
    EXPECT_GT(qRed(shot.pixel(at + QPoint(st.End - 1, 20))), 0xC0) << "the bar is on screen";
    EXPECT_LT(qRed(shot.pixel(at + QPoint(st.End + 1, 20))), 0x40);
  }
  driver.ProgressOverlay(nullptr, false, 4);
  EXPECT_FALSE(layer.Visible) << "the whole done hides the overlay";
}

// Choosing another resampler keeps every prepared frame: the display-size frames stay those
// made with the old one.
TEST_F(RealBookTest, ChoosingAResamplerDropsNothing) {
  std::filesystem::create_directories(Books / "large");
  for (int i = 1; i <= 3; ++i)
    WriteFile(Books / "large" / ("p" + std::to_string(i) + ".png"),
              Png(1400, 2100, 0xFF000000u | uint32_t(0x402010 * i)));
  CreateReal({P("large")});
  ASSERT_EQ(Form->Book().ImageCount(), 3);
  auto resized = [&](int Spread) {
    std::lock_guard lock(Engine->SpreadLock(Spread));
    return Engine->CurrentResized(Spread);
  };
  for (int i = 0; i < 500 && !(resized(0) && resized(1)); ++i) {
    Settle();
    QTest::qWait(2);
  }
  const TBitmap32* current = resized(0);
  const TBitmap32* next = resized(1);
  ASSERT_NE(current, nullptr);
  ASSERT_NE(next, nullptr);
  ASSERT_FALSE(Cmd(acResKernCubic).Checked);
  Cmd(acResKernCubic).Execute();
  EXPECT_EQ(Form->Options().Pipeline.FFilter, 7);
  EXPECT_EQ(resized(0), current) << "the shown spread keeps its display-size frames";
  EXPECT_EQ(resized(1), next) << "so does its neighbour";
  EXPECT_EQ(Config->getOption(opt::filter), 7);
}

// A rendering source (as the PDF source is) whose pages come out at the size it is set to,
// in a new colour for every render; it records each render of each page.
class TCountingRenderer : public TDynamicArchive {
 public:
  explicit TCountingRenderer(ILoadContext& Context) : TDynamicArchive(Context, "/doc.pdf") {}
  void LoadPicturesStream(int32_t, const TOnLoadingError&) override {}
  bool GetFirstImage(TBitmap32&, const TOnLoadingError&) override { return false; }
  void GetBitmap32(int32_t PageNum, TBitmap32& Bitmap, TExtractMode, TRotateOption) override {
    std::lock_guard lock(FMutex);
    const TImageSize size{Width.load(), Height.load()};
    Bitmap.SetSize(size.Width, size.Height);
    Bitmap.Clear(Colour(int(FRenders.size()) + 1));
    FRenders.push_back({PageNum, size});
  }
  TImageSize GetSize(int32_t) override { return {Width.load(), Height.load()}; }

  static TColor32 Colour(int Render) { return 0xFF000000u | uint32_t(0x0B0503 * Render); }
  // The renders of one page: (number of the render overall, size).
  std::vector<std::pair<int, TImageSize>> RendersOf(int32_t Page) {
    std::lock_guard lock(FMutex);
    std::vector<std::pair<int, TImageSize>> out;
    for (size_t i = 0; i < FRenders.size(); ++i)
      if (FRenders[i].first == Page) out.emplace_back(int(i) + 1, FRenders[i].second);
    return out;
  }

  std::atomic<int> Width{1000}, Height{700};

 private:
  std::mutex FMutex;
  std::vector<std::pair<int32_t, TImageSize>> FRenders;
};

// Every display of a page rendered on demand that is not a page change (a resize, a fit
// change, the end of a zoom) renders the page again for the view as it is now.
TEST_F(RealBookTest, AnOnDemandPageIsRenderedAgainWhenTheViewChanges) {
  CreateReal({});
  // The window's own first resize asks for a redisplay once the size settles: let it pass
  // first, however late a loaded machine runs the timer.
  Settle();
  for (int i = 0; i < 1000 && Form->ResizeRedisplayTimer().isActive(); ++i) QTest::qWait(10);
  Settle();
  auto source = std::make_shared<TCountingRenderer>(Engine->Driver());
  for (int i = 0; i < 2; ++i)
    Engine->Book().Append(std::make_unique<TImageDynamic>(
        source, "/doc.pdf", "pdf" + std::to_string(i + 1) + ".png", source->Id(), 1, i));
  Form->Book().RecalcPages({});
  Form->Navigator().DisplayPage(0, true);
  Settle();
  ASSERT_EQ(source->RendersOf(0).size(), 1u) << "showing the page renders it once";
  const TImageViewer& view = Form->View();

  struct TStep {
    const char* Name;
    int Width, Height;
    std::function<void()> Run;
  };
  const TStep steps[] = {
      {"a resize", 900, 650,
       [this, &source]() {
         const size_t before = source->RendersOf(0).size();
         Form->resize(Form->width() - 100, Form->height() - 50);
         // The redisplay follows once the size has settled (a 100 ms timer).
         for (int i = 0; i < 500 && source->RendersOf(0).size() == before; ++i) QTest::qWait(10);
         Settle();
       }},
      {"a fit change", 800, 600,
       [this]() {
         Cmd(acFitLOH).Execute();
         Settle();
       }},
      {"the end of a zoom", 700, 500,
       [this]() {
         Cmd(acZoom150).Execute();
         Settle();
       }},
  };
  for (const TStep& st : steps) {
    SCOPED_TRACE(st.Name);
    const size_t before = source->RendersOf(0).size();
    source->Width = st.Width;
    source->Height = st.Height;
    st.Run();
    const auto renders = source->RendersOf(0);
    ASSERT_EQ(renders.size(), before + 1) << "rendered once more";
    EXPECT_EQ(renders.back().second.Width, st.Width);
    EXPECT_EQ(renders.back().second.Height, st.Height);
    EXPECT_EQ(view.Bitmap().Pixel(5, 5), TCountingRenderer::Colour(renders.back().first))
        << "the new render is shown";
  }
  Key(Qt::Key_PageDown);
  EXPECT_EQ(source->RendersOf(0).size(), 4u) << "turning away renders nothing more of page 1";
}

// An animation larger than the view plays from its display-size frames.
TEST_F(RealBookTest, ALargeAnimatedPagePlaysFromItsDisplayFrames) {
  TBitmap32Frames frames;
  for (TColor32 c : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u}) {
    TBitmap32Frame& f = frames.Add();
    f.SetSize(1200, 1500);
    f.Clear(c);
    f.FDelay = 40;
  }
  std::vector<uint8_t> gif;
  EncodeGifFrames(frames, gif);
  std::filesystem::create_directories(Books / "anim");
  WriteFile(Books / "anim" / "a.gif", gif);
  CreateReal({P("anim")});
  ASSERT_EQ(Form->Book().ImageCount(), 1);
  Settle();
  {
    std::lock_guard lock(Engine->SpreadLock(0));
    ASSERT_NE(Engine->CurrentResized(0), nullptr);
  }
  const TImageViewer& view = Form->View();
  std::set<TColor32> seen;
  for (int i = 0; i < 100 && seen.size() < 4; ++i) {
    Form->IdlePass();
    EXPECT_LT(view.Bitmap().Width(), 1200);
    seen.insert(view.Bitmap().Pixel(10, 10));
    QTest::qWait(10);
  }
  EXPECT_EQ(seen.size(), 4u) << "every frame was shown";
}

}  // namespace
}  // namespace brivell::test
