// Saving, copying and printing pages from the real window on the real engine, with folder
// books of real image files; printed PDF files are checked by rendering them with pdftoppm.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QTimer>
#include <cstdio>
#include <fstream>

#include "WindowFixture.h"
#include "base/Path.h"
#include "brivellutils/ImageDecode.h"
#include "main/PageExport.h"
#include "main/ReaderEngine.h"

namespace brivell::test {
namespace {

using enum TCommandId;

std::vector<uint8_t> ReadBytes(const std::filesystem::path& Path) {
  std::ifstream f(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

// The colour of image I of the book: far apart from one image to the next.
TColor32 ImageColor(int I) {
  return 0xFF000000u | uint32_t((20 + I * 29) << 16 | (220 - I * 25) << 8 | (I % 2 ? 40 : 200));
}

bool Near(TColor32 A, TColor32 B, int Tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int(A >> shift & 0xFF) - int(B >> shift & 0xFF)) > Tolerance) return false;
  return true;
}

class ExportTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    BookDir = Dir / "book";
    std::filesystem::create_directories(BookDir);
    // p00 is a JPEG, the others PNGs; each 40 x 60 of its own colour.
    for (int i = 0; i < 8; ++i) {
      TBitmap32 b(40, 60);
      b.Clear(ImageColor(i));
      std::vector<uint8_t> bytes;
      EncodeImage(b, i == 0 ? TImageType::itJpeg : TImageType::itPng, bytes);
      char name[16];
      std::snprintf(name, sizeof name, i == 0 ? "p%02d.jpg" : "p%02d.png", i);
      WriteBytes(BookDir / name, bytes);
    }
    Out = Dir / "out";
    std::filesystem::create_directories(Out);
  }
  void CreateReal() {
    CreateWindow({BookDir.string()}, 600, 400, std::make_unique<TReaderEngine>(*Config, 1));
    ASSERT_EQ(Form->Book().ImageCount(), 8);
  }
  void Show(int Image) {
    Form->Navigator().DisplayPage(Image, true);
    Settle();
  }
  // Runs the command while Answer handles the modal dialog it opens.
  template <class TDialog>
  void RunWithDialog(TCommandId Id, std::function<void(TDialog&)> Answer) {
    bool answered = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&]() {
      auto* d = qobject_cast<TDialog*>(QApplication::activeModalWidget());
      if (!d || answered) return;
      answered = true;
      Answer(*d);
    });
    poll.start();
    Form->IdlePass();
    EXPECT_TRUE(Cmd(Id).Execute());
    EXPECT_TRUE(answered);
  }
  // The pages of a PDF file rendered small, in order.
  std::vector<TBitmap32> RenderPdf(const std::filesystem::path& Pdf) {
    const std::filesystem::path prefix = Dir / "render";
    for (const auto& e : std::filesystem::directory_iterator(Dir))
      if (e.path().filename().string().rfind("render", 0) == 0) std::filesystem::remove(e.path());
    const std::string cmd = "pdftoppm -r 20 -png '" + Pdf.string() + "' '" + prefix.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<std::filesystem::path> pages;
    for (const auto& e : std::filesystem::directory_iterator(Dir))
      if (e.path().filename().string().rfind("render", 0) == 0) pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    std::vector<TBitmap32> out;
    for (const auto& p : pages) DecodeImage(out.emplace_back(), ReadBytes(p));
    return out;
  }
  static TColor32 Centre(const TBitmap32& B) { return B.ScanLine(B.Height() / 2)[B.Width() / 2]; }
  std::unique_ptr<QPrinter> PdfPrinter(const std::filesystem::path& File) {
    auto p = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(QString::fromStdString(File.string()));
    return p;
  }

  std::filesystem::path BookDir, Out;
};

TEST_F(ExportTest, SaveDialogProposesTheNameAndTypeAndRemembersTheFolder) {
  Config->setOption(opt::lastsavefolder, Out.string());
  CreateReal();
  Show(0);
  RunWithDialog<QFileDialog>(acSaveToFile, [&](QFileDialog& d) {
    EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d.directory().absolutePath().toStdString(), Out.string());
    EXPECT_EQ(std::filesystem::path(d.selectedFiles().value(0).toStdString()).filename(), "p00");
    EXPECT_TRUE(d.selectedNameFilter().startsWith("JPEG Image"))
        << d.selectedNameFilter().toStdString();
    static_cast<QDialog&>(d).accept();
  });
  // No extension typed: the JPEG filter's is appended, and the stored bytes are kept.
  EXPECT_EQ(ReadBytes(Out / "p00.jpg"), ReadBytes(BookDir / "p00.jpg"));
  EXPECT_TRUE(Errors.empty());

  const std::filesystem::path other = Dir / "other";
  std::filesystem::create_directories(other);
  RunWithDialog<QFileDialog>(acSaveToFile, [&](QFileDialog& d) {
    d.selectNameFilter(d.nameFilters().value(0));  // PNG
    d.selectFile(QString::fromStdString((other / "copy").string()));
    static_cast<QDialog&>(d).accept();
  });
  TBitmap32 saved, source;
  DecodeImage(saved, ReadBytes(other / "copy.png"));
  DecodeImage(source, ReadBytes(BookDir / "p00.jpg"));
  ASSERT_EQ(saved.Width(), 40);
  EXPECT_TRUE(std::equal(saved.Bits(), saved.Bits() + saved.PixelCount(), source.Bits()))
      << "re-encoded as PNG: the decoded JPEG's pixels exactly";
  EXPECT_EQ(Config->getOption(opt::lastsavefolder, std::string()),
            ExtractFilePath((other / "copy").string()));

  // Cancelling writes nothing.
  RunWithDialog<QFileDialog>(acSaveToFile, [&](QFileDialog& d) { d.reject(); });
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other), {}), 1);
}

TEST_F(ExportTest, SaveInEveryFormatAndFailuresInTheErrorBox) {
  CreateReal();
  Show(2);
  for (int filter = 1; filter <= int(SaveFilters().size()); ++filter) {
    const std::string name = (Out / ("f" + std::to_string(filter))).string();
    ASSERT_TRUE(Form->Export().SaveCurrentImage(name, filter)) << filter;
    const std::string saved = WithSaveExtension(name, filter);
    TBitmap32 b;
    if (GetImageType(saved) == TImageType::itWebP)
      DecodeWebP(b, ReadBytes(saved));
    else
      DecodeImage(b, ReadBytes(saved));
    EXPECT_EQ(b.Width(), 40) << saved;
    EXPECT_TRUE(Near(Centre(b), ImageColor(2), 8)) << saved;
  }
  EXPECT_TRUE(Errors.empty());
  for (const std::string& bad :
       std::vector<std::string>{"/proc/self/page.png", (Out / "missing/page.png").string()}) {
    Errors.clear();
    EXPECT_FALSE(Form->Export().SaveCurrentImage(bad, 1));
    ASSERT_EQ(Errors.size(), 1u) << bad;
    EXPECT_NE(Errors[0].find(bad), std::string::npos) << Errors[0];
  }
}

// A JPEG page shown at a third of its size is decoded at half of it for the view; the clipboard
// gets the page at its natural size all the same.
TEST_F(ExportTest, ClipboardHoldsThePageAtItsNaturalSizeWhenShownSmall) {
  const std::filesystem::path big = Dir / "big";
  std::filesystem::create_directories(big);
  TBitmap32 page(1600, 1200);
  page.Clear(0xFF3C78B4u);
  std::vector<uint8_t> bytes;
  EncodeImage(page, TImageType::itJpeg, bytes);
  WriteBytes(big / "p1.jpg", bytes);
  CreateWindow({big.string()}, 600, 400, std::make_unique<TReaderEngine>(*Config, 1));
  Show(0);
  IBookPipeline& book = Form->Book();
  const int spread = book.SpreadOfImage(0);
  ASSERT_GE(spread, 0);
  {
    std::lock_guard<std::recursive_mutex> lock(book.SpreadLock(spread));
    ASSERT_NE(book.CurrentProcessed(spread), nullptr);
    EXPECT_EQ(book.CurrentProcessed(spread)->Width(), 800);
  }
  ASSERT_TRUE(Cmd(acSaveToClipboard).Execute());
  const QImage got = QApplication::clipboard()->image();
  EXPECT_EQ(got.width(), 1600);
  EXPECT_EQ(got.height(), 1200);
}

TEST_F(ExportTest, ClipboardHoldsTheProcessedSpread) {
  CreateReal();
  Cmd(acDoublePage).Checked = false;
  ASSERT_TRUE(Cmd(acDoublePage).Execute());  // double page on
  Show(2);
  // The clipboard's picture against the current spread's processed bitmap.
  auto check = [&](int Width, int Height) {
    ASSERT_TRUE(Cmd(acSaveToClipboard).Execute());
    const QImage got = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    IBookPipeline& book = Form->Book();
    const int spread = book.SpreadOfImage(book.CurrentImage());
    ASSERT_GE(spread, 0);
    std::lock_guard<std::recursive_mutex> lock(book.SpreadLock(spread));
    const TBitmap32* processed = book.CurrentProcessed(spread);
    ASSERT_NE(processed, nullptr);
    ASSERT_EQ(got.width(), Width);
    ASSERT_EQ(got.height(), Height);
    ASSERT_EQ(processed->Width(), Width);
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x)
        ASSERT_EQ(got.pixel(x, y) & 0xFFFFFFu, processed->ScanLine(y)[x] & 0xFFFFFFu)
            << x << "," << y;
  };
  check(80, 60);                             // both pages side by side
  ASSERT_TRUE(Cmd(acRoThisLeft).Execute());  // turned, the page lies on its side, alone
  Settle();
  check(60, 40);
}

TEST_F(ExportTest, PrintingARangeSelectionAndCopiesToPdf) {
  CreateReal();
  const std::filesystem::path pdf = Out / "range.pdf";
  auto printer = PdfPrinter(pdf);
  ASSERT_TRUE(Form->Export().Print(*printer, TPrintRange::prPageRange, 3, 5));
  std::vector<TBitmap32> pages = RenderPdf(pdf);
  ASSERT_EQ(pages.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Near(Centre(pages[size_t(i)]), ImageColor(3 + i), 16)) << "sheet " << i;

  // Selection in double-page mode: the current image alone.
  Cmd(acDoublePage).Checked = false;
  ASSERT_TRUE(Cmd(acDoublePage).Execute());
  Show(4);
  ASSERT_TRUE(Form->Export().Print(*printer, TPrintRange::prSelection, 0, 0));
  pages = RenderPdf(pdf);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Near(Centre(pages[0]), ImageColor(4), 16));

  // Two copies are two jobs, each of all the pages.
  std::vector<int> jobs;
  Form->Export().BeforeJob = [&](QPrinter& P, int Job) {
    jobs.push_back(Job);
    P.setOutputFileName(
        QString::fromStdString((Out / ("job" + std::to_string(Job) + ".pdf")).string()));
  };
  printer->setCopyCount(2);
  ASSERT_TRUE(Form->Export().Print(*printer, TPrintRange::prAllPages, 0, 0));
  EXPECT_EQ(jobs, (std::vector<int>{1, 2}));
  for (const char* job : {"job1.pdf", "job2.pdf"}) {
    pages = RenderPdf(Out / job);
    ASSERT_EQ(pages.size(), 8u) << job;
    EXPECT_TRUE(Near(Centre(pages[7]), ImageColor(7), 16)) << job;
  }
  EXPECT_EQ(printer->copyCount(), 2) << "the user's copy count stays";
  EXPECT_TRUE(Errors.empty());
}

TEST_F(ExportTest, PrinterFailuresEndTheJobWithAMessageAndLeaveNoFile) {
  CreateReal();
  // A printer that cannot start: a PDF file where no file can be made.
  auto printer = PdfPrinter("/proc/self/print.pdf");
  EXPECT_FALSE(Form->Export().Print(*printer, TPrintRange::prAllPages, 0, 0));
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("/proc/self/print.pdf"), std::string::npos) << Errors[0];
  EXPECT_TRUE(Form->IsIdle());

  // The book replaced under a running job.
  Errors.clear();
  const std::filesystem::path pdf = Out / "changed.pdf";
  printer = PdfPrinter(pdf);
  const std::filesystem::path other = Dir / "other";
  std::filesystem::create_directories(other);
  std::filesystem::copy_file(BookDir / "p01.png", other / "x.png");
  // Loading waits while a job runs; here the engine is changed straight under it.
  Form->Export().AfterImage = [&](int Image) {
    if (Image != 1) return;
    Form->SetPrinting(false);
    Form->Loader().AutoLoadArchives({other.string()}, nullptr);
    Form->SetPrinting(true);
  };
  EXPECT_FALSE(Form->Export().Print(*printer, TPrintRange::prAllPages, 0, 0));
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("changed"), std::string::npos) << Errors[0];
  EXPECT_FALSE(std::filesystem::exists(pdf));

  // Closing the window aborts the job: no message, no file.
  Errors.clear();
  Open({BookDir.string()});
  Form->Export().AfterImage = [&](int Image) {
    if (Image == 2) Form->close();
  };
  EXPECT_FALSE(Form->Export().Print(*printer, TPrintRange::prAllPages, 0, 0));
  EXPECT_TRUE(Errors.empty());
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

}  // namespace
}  // namespace brivell::test
