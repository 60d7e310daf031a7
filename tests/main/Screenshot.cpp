// A helper that shows the real reader window on a book and saves what it looks like:
//   brivell-screenshot OUT.png BOOK [KEYS [MENU]]
// KEYS is a list of key names pressed before the picture is taken ("PgDn,D,Down"). MENU is a
// path of menu headings without "&" ("File/Open recent"): that menu is opened over the window
// and the whole screen is saved. BRIVELL_SCREENSHOT_DB names a database folder kept between
// runs (history, bookmarks); else a fresh one is used. BOOK "-" opens nothing.
// BRIVELL_SCREENSHOT_POINTER="X,Y" moves the pointer to that point of the page view before the
// picture is taken (the magnifier, the side tabs and the pointer shape follow it).
// Run it under xvfb-run (or with QT_QPA_PLATFORM=offscreen).

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <iostream>

#include "config/Config.h"
#include "main/ImageViewer.h"
#include "main/MainForm.h"
#include "main/MainMenus.h"
#include "main/Navigator.h"
#include "main/ReaderEngine.h"
#include "sources/PdfArchive.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: brivell-screenshot OUT.png BOOK [KEYS]\n";
    return 2;
  }
  QApplication app(argc, argv);
  using namespace brivell;
  RegisterPdfArchive();
  const char* kept = std::getenv("BRIVELL_SCREENSHOT_DB");
  const auto dir = kept ? std::filesystem::path(kept)
                        : std::filesystem::temp_directory_path() / "brivell-screenshot";
  if (!kept) std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  TConfigSetup setup;
  setup.DatabaseFolder = dir.string();
  setup.LoadLanguage = false;
  TConfig config(setup);
  TReaderCore core;
  core.Engine = std::make_unique<TReaderEngine>(config);
  core.Config = &config;
  TMainForm form(std::move(core));
  if (std::string(argv[2]) != "-") form.SetCommandLine({argv[2]});
  form.resize(1024, 768);
  form.show();
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    form.Navigator().FinishAnimations();
  }
  if (argc > 3) {
    for (const QString& k : QString::fromUtf8(argv[3]).split(',', Qt::SkipEmptyParts)) {
      const QKeySequence seq(k);
      if (seq.isEmpty()) continue;
      const QKeyCombination c = seq[0];
      QTest::keyClick(form.View().viewport(), c.key(), c.keyboardModifiers());
      for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        form.Navigator().FinishAnimations();
      }
    }
  }
  if (const char* pointer = std::getenv("BRIVELL_SCREENSHOT_POINTER")) {
    const QStringList xy = QString::fromUtf8(pointer).split(',');
    if (xy.size() == 2) {
      const QPoint at(xy[0].toInt(), xy[1].toInt());
      QWidget* viewport = form.View().viewport();
      QCursor::setPos(viewport->mapToGlobal(at));
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(viewport, &move);
      // The side tabs slide out over several ticks.
      for (int i = 0; i < 30; ++i) {
        QTest::qWait(20);
        // Alternating by one pixel: a move to the same point is no move.
        const QPoint p = at + QPoint(0, i % 2);
        QMouseEvent again(QEvent::MouseMove, QPointF(p), QPointF(viewport->mapToGlobal(p)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &again);
      }
    }
  }
  QTest::qWait(300);
  form.Navigator().FinishAnimations();
  if (argc > 4) {
    // Opens each heading of the path in turn, beside the previous one.
    QMenu* menu = nullptr;
    QList<QAction*> actions = form.Menus().MenuBar()->actions();
    QPoint at = form.mapToGlobal(QPoint(10, 30));
    for (const QString& heading : QString::fromUtf8(argv[4]).split('/', Qt::SkipEmptyParts)) {
      QMenu* next = nullptr;
      for (QAction* a : actions)
        if (a->menu() && a->text().remove('&') == heading) next = a->menu();
      if (!next) {
        std::cerr << "no menu " << heading.toStdString() << "\n";
        return 1;
      }
      next->popup(at);
      QTest::qWait(100);
      at = next->geometry().topRight();
      actions = next->actions();
      menu = next;
    }
    QTest::qWait(300);
    const bool ok = form.screen()->grabWindow(0).save(QString::fromUtf8(argv[1]));
    if (menu) menu->hide();
    form.close();
    return ok ? 0 : 1;
  }
  const bool ok = form.grab().save(QString::fromUtf8(argv[1]));
  std::cout << form.windowTitle().toStdString() << "\n";
  form.close();  // the close sequence stores the page read
  return ok ? 0 : 1;
}
