#include "WindowFixture.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "brivellutils/ImageDecode.h"

namespace brivell::test {

std::vector<uint8_t> Png(int W, int H, TColor32 Color) {
  TBitmap32 b(W, H);
  b.Clear(Color);
  std::vector<uint8_t> out;
  EncodeImage(b, TImageType::itPng, out);
  return out;
}

void WriteFile(const std::filesystem::path& P, const std::vector<uint8_t>& Bytes) {
  std::ofstream(P, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

void WriteZip(const std::filesystem::path& P,
              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& Entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  ASSERT_EQ(archive_write_open_filename(a, P.c_str()), ARCHIVE_OK);
  for (const auto& [name, bytes] : Entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_size(e, la_int64_t(bytes.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

namespace {

// One QApplication for the whole test program, on the offscreen platform, with HOME and the
// XDG folders in a temporary directory so nothing touches the user's files.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Root = std::filesystem::temp_directory_path() /
           ("brivell-main-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(Root / "runtime");
    // A test program may ask for its own offscreen screens (BRIVELL_TEST_QT_PLATFORM, set
    // before main); every other runs on the plain offscreen platform.
    const char* platform = std::getenv("BRIVELL_TEST_QT_PLATFORM");
    setenv("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen", 1);
    setenv("HOME", Root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (Root / "runtime").c_str(), 1);
    static int argc = 1;
    static char name[] = "main_tests";
    static char* argv[] = {name, nullptr};
    App = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override {
    App.reset();
    std::error_code ec;
    std::filesystem::remove_all(Root, ec);
  }
  std::filesystem::path Root;
  std::unique_ptr<QApplication> App;
};

[[maybe_unused]] ::testing::Environment* const kEnv =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void WindowTest::SetUp() {
  Dir = std::filesystem::temp_directory_path() /
        ("brivell-window-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(Dir);
  TConfigSetup setup;
  setup.DatabaseFolder = Dir.string();
  setup.LoadLanguage = false;
  Config = std::make_unique<TConfig>(setup);
  // Scrolling jumps in one idle pass, so positions are exact after each step.
  Config->setOption(opt::smoothscrolling, false);
}

void WindowTest::TearDown() {
  Form.reset();
  Config.reset();
  std::error_code ec;
  std::filesystem::remove_all(Dir, ec);
}

void WindowTest::StartWindow(std::vector<std::string> CommandLine,
                             std::unique_ptr<IReaderEngine> Engine) {
  TReaderCore core;
  if (Engine) {
    core.Engine = std::move(Engine);
    Book = nullptr;
  } else {
    auto fake = std::make_unique<TFakeEngine>();
    Book = fake.get();
    core.Engine = std::move(fake);
  }
  core.Config = Config.get();
  Form = std::make_unique<TMainForm>(std::move(core));
  Form->Loader().OnErrorBox = [this](const std::string& Text) { Errors.push_back(Text); };
  Form->Loader().OnOpenFilesDialog = [this]() {
    ++OpenDialogs;
    return std::vector<std::string>{};
  };
  Form->SetCommandLine(std::move(CommandLine));
  Form->show();
}

void WindowTest::CreateWindow(std::vector<std::string> CommandLine, int ViewWidth, int ViewHeight,
                              std::unique_ptr<IReaderEngine> Engine) {
  StartWindow(std::move(CommandLine), std::move(Engine));
  // The view gets exactly the asked size whatever the band and frame take.
  Form->resize(ViewWidth, ViewHeight + Form->menuWidget()->height());
  QApplication::processEvents();
  const QSize view = Form->View().viewport()->size();
  Form->resize(Form->width() + ViewWidth - view.width(),
               Form->height() + ViewHeight - view.height());
  Settle();
}

void WindowTest::Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    Form->Navigator().FinishAnimations();
  }
}

void WindowTest::Key(Qt::Key K, Qt::KeyboardModifiers Mods) {
  QTest::keyClick(Form->View().viewport(), K, Mods);
  Settle();
}

void WindowTest::Open(const std::vector<std::string>& Paths) {
  Form->Loader().AutoLoadArchives(Paths, nullptr);
  Settle();
}

}  // namespace brivell::test
