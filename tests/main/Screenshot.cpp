// A helper that shows the real reader window on a book and saves what it looks like:
//   brivell-screenshot OUT.png BOOK [KEYS]
// KEYS is a list of key names pressed before the picture is taken ("PgDn,D,Down").
// Run it under xvfb-run (or with QT_QPA_PLATFORM=offscreen).

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <filesystem>
#include <iostream>

#include "config/Config.h"
#include "main/ImageViewer.h"
#include "main/MainForm.h"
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
  const auto dir = std::filesystem::temp_directory_path() / "brivell-screenshot";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  TConfigSetup setup;
  setup.DatabaseFolder = dir.string();
  setup.LoadLanguage = false;
  TConfig config(setup);
  TReaderCore core;
  core.Engine = std::make_unique<TReaderEngine>(config);
  core.Config = &config;
  TMainForm form(std::move(core));
  form.SetCommandLine({argv[2]});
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
  QTest::qWait(300);
  form.Navigator().FinishAnimations();
  const bool ok = form.grab().save(QString::fromUtf8(argv[1]));
  std::cout << form.windowTitle().toStdString() << "\n";
  return ok ? 0 : 1;
}
