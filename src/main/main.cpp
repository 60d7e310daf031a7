// The reader program: start-up in the documented order (catalogue of the user's locale, the
// settings store, the main window, the password dialog), then the window's event loop.

#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "config/Config.h"
#include "gettext/CountryInfo.h"
#include "gettext/ProgramFolder.h"
#include "gettext/Translate.h"
#include "leap/LeapLibrary.h"
#include "main/FrameTiming.h"
#include "main/MainForm.h"
#include "main/ReaderEngine.h"
#include "sources/PdfArchive.h"

namespace {

// An exception that reaches the event loop is shown with its text, and the program goes on.
class TReaderApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* Receiver, QEvent* Event) override {
    try {
      return QApplication::notify(Receiver, Event);
    } catch (const std::exception& e) {
      QMessageBox::critical(nullptr, QStringLiteral("Brivell"), QString::fromUtf8(e.what()));
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  TReaderApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Brivell"));
  using namespace brivell;
  RegisterPdfArchive();  // PDF books through the renderer beside the program
  std::unique_ptr<TConfig> config;
  try {
    LoadCatalogue(UserCountryInfo());
    config = std::make_unique<TConfig>();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Brivell"), QString::fromUtf8(e.what()));
    return 1;
  }
  // The hand-tracking library is bound once (its error callbacks registered); when it cannot
  // be loaded, hand tracking simply stays off.
  leap::BindLeapLibrary();
  TReaderCore core;
  core.Engine = std::make_unique<TReaderEngine>(*config);
  core.Config = config.get();
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) paths.emplace_back(argv[i]);
  int rc = 0;
  {
    TMainForm form(std::move(core));
    form.SetCommandLine(std::move(paths));
    // Benchmark scripts only: frame times on standard error (see FrameTiming.h).
    std::unique_ptr<TFrameTiming> timing;
    if (const int32_t frames = TFrameTiming::RequestedFrames(); frames > 0)
      timing = std::make_unique<TFrameTiming>(frames, form.View(), form.Book(),
                                              form.Command(TCommandId::acNextPage));
    form.PasswordDlg();
    form.show();
    rc = app.exec();
  }
  return rc;
}
