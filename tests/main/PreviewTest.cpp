// The open dialog's preview pane on the real dialog and the real engine: the first page of a
// book, "(None)" for what is not a picture, "Invalid image" for a damaged one, and the large
// preview window.

#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "WindowFixture.h"
#include "brivellutils/ImageDecode.h"
#include "main/PictureDialog.h"
#include "main/ReaderEngine.h"

namespace brivell::test {
namespace {

constexpr TColor32 kFirst = 0xFF20A040u;

class PreviewTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The book's first page in book order is "a/01.png", stored after a larger later page.
    WriteZip(Dir / "book.cbz",
             {{"a/02.png", Png(50, 70, 0xFFFF0000u)}, {"a/01.png", Png(30, 20, kFirst)}});
    WriteFile(Dir / "notes.txt", {'h', 'e', 'l', 'l', 'o'});
    std::vector<uint8_t> png = Png(64, 64, kFirst);
    png.resize(png.size() / 2);
    WriteFile(Dir / "cut.png", png);
    CreateWindow({}, 600, 400, std::make_unique<TReaderEngine>(*Config, 1));
  }
};

TEST_F(PreviewTest, PaneShowsTheFirstPageNoneOrInvalidImage) {
  TGR32PictureDialog dlg(Form.get(), Form->Loader().PictureServices());
  EXPECT_EQ(dlg.PictureLabel().text(), "Picture:");
  EXPECT_EQ(dlg.ImageCtrl().Text(), "(None)");
  EXPECT_FALSE(dlg.PreviewButton().isEnabled());

  struct TCase {
    const char* Name;
    std::string File;
    QString Label, Text;
    bool Picture;
  };
  const TCase cases[] = {
      {"book's first page", "book.cbz", " (30x20)", "", true},
      {"not a picture", "notes.txt", "Picture:", "(None)", false},
      {"damaged image", "cut.png", "Picture:", "Invalid image", false},
      {"missing file", "gone.cbz", "Picture:", "(None)", false},
      {"book again after others", "book.cbz", " (30x20)", "", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    dlg.SelectionChange(QString::fromStdString((Dir / c.File).string()));
    EXPECT_EQ(dlg.PictureLabel().text(), c.Label);
    EXPECT_EQ(dlg.ImageCtrl().Text(), c.Text);
    EXPECT_EQ(dlg.PreviewButton().isEnabled(), c.Picture);
    EXPECT_EQ(!dlg.ImageCtrl().Picture().isNull(), c.Picture);
    if (c.Picture) {
      const QImage pane = dlg.ImageCtrl().grab().toImage();
      EXPECT_EQ(pane.pixel(pane.width() / 2, pane.height() / 2), kFirst) << "drawn in the pane";
    }
  }
  EXPECT_TRUE(Errors.empty()) << "no error box for a preview";
}

TEST_F(PreviewTest, LoadFilesUsesThePictureDialogAndPreviewOpensTheLargeWindow) {
  Form->Loader().OnOpenFilesDialog = nullptr;
  QString previewTitle, previewColour;
  QSize previewSize;
  bool sawDialog = false;
  // Qt does not re-enter a timer's handler, so the large preview, run modally from inside
  // the first handler, is answered by a second timer.
  QTimer answerPreview;
  answerPreview.setInterval(5);
  QObject::connect(&answerPreview, &QTimer::timeout, [&]() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() != "PreviewForm") return;
    previewTitle = modal->windowTitle();
    previewSize = modal->size();
    const QImage shot = modal->grab().toImage();
    previewColour = QString::number(shot.pixel(shot.width() / 2, shot.height() / 2), 16);
    modal->close();
  });
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&]() {
    auto* d = qobject_cast<TGR32PictureDialog*>(QApplication::activeModalWidget());
    if (!d || sawDialog) return;
    sawDialog = true;
    d->selectFile(QString::fromStdString((Dir / "book.cbz").string()));
    d->SelectionChange(QString::fromStdString((Dir / "book.cbz").string()));
    answerPreview.start();
    d->PreviewButton().click();
    answerPreview.stop();
    d->reject();
  });
  poll.start();
  Form->Loader().LoadFilesExecute();
  poll.stop();
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(previewTitle, "Preview");
  EXPECT_EQ(previewColour, QString::number(kFirst, 16)) << "the picture, scaled to fit";
  EXPECT_GE(previewSize.width(), 30);
  EXPECT_TRUE(Form->Book().ImageCount() == 0) << "cancelled: nothing opened";
}

}  // namespace
}  // namespace brivell::test
