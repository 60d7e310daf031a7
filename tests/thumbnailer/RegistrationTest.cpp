// Registering with the desktop: the entries written, their validity, and unregistering that
// removes exactly what registering added.

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "ThumbTestSupport.h"
#include "brivellutils/Errors.h"
#include "thumbnailer/DesktopEntries.h"
#include "thumbnailer/Registration.h"

namespace brivell::thumb::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes through ReadFile. A file that cannot be opened yields an empty
// string, so a later find reports npos and the expectation fails instead of throwing.
std::string Text(const std::string& Path) {
  const std::vector<uint8_t> b = ReadFile(Path);
  return std::string(b.begin(), b.end());
}

// These paths are relative to the data folder. Both Registration tests require each of the four to
// exist after registering and to be gone after unregistering.
const char* const kRegistered[] = {"mime/packages/brivell.xml", "thumbnailers/brivell.thumbnailer",
                                   "applications/brivell.desktop",
                                   "icons/hicolor/scalable/apps/brivell.svg"};

TEST(ExecArgument, QuotesOnlyWhatNeedsIt) {
  struct TCase {
    const char* Path;
    const char* Expected;
  };
  // Traced from the literals: a plain path stays bare, and a space brings double quotes. Inside
  // those quotes, each double quote, dollar and backquote gets two backslashes, one backslash
  // becomes four, and a percent sign is doubled.
  const TCase cases[] = {
      {"/usr/local/bin/brivell", "/usr/local/bin/brivell"},
      {"/opt/my books/bin/brivell", "\"/opt/my books/bin/brivell\""},
      {"/tmp/a\"b$c`d/x", "\"/tmp/a\\\\\"b\\\\$c\\\\`d/x\""},
      {"/tmp/back\\slash/x", "\"/tmp/back\\\\\\\\slash/x\""},
      {"/tmp/100%/x", "\"/tmp/100%%/x\""},
  };
  // Streaming the path names the failing case in the report.
  for (const TCase& c : cases) EXPECT_EQ(ExecArgument(c.Path), c.Expected) << c.Path;
}

TEST(DesktopEntries, ProgramPathsAreChecked) {
  // A relative program path and one holding a newline are both refused with EBrivellError, before
  // any entry text is returned.
  EXPECT_THROW(ThumbnailerEntry("relative/brivell-thumbnailer"), EBrivellError);
  EXPECT_THROW(ApplicationEntry("/tmp/new\nline/brivell"), EBrivellError);
  const std::string entry = ThumbnailerEntry("/opt/b b/bin/brivell-thumbnailer");
  // TryExec keeps the path raw, space included, while Exec carries the ExecArgument form followed
  // by the size, input and output placeholders.
  EXPECT_NE(entry.find("TryExec=/opt/b b/bin/brivell-thumbnailer\n"), std::string::npos);
  EXPECT_NE(entry.find("Exec=\"/opt/b b/bin/brivell-thumbnailer\" -s %s %i %o\n"),
            std::string::npos);
  // Every comic MIME type in kComicMimeTypes must appear somewhere in the entry.
  for (const char* type : kComicMimeTypes) EXPECT_NE(entry.find(type), std::string::npos) << type;
}

TEST(DesktopEntries, IconIsPaintedWithTransparentCorners) {
  for (int32_t size : kIconSizes) {
    const TBitmap32 icon = PaintIcon(size);
    // ASSERT stops this size before Pixel reads from a bitmap narrower than expected.
    ASSERT_EQ(icon.Width(), size);
    // The top byte is alpha: every listed size needs a clear corner and an opaque centre.
    EXPECT_EQ(icon.Pixel(0, 0) >> 24, 0u) << size;
    EXPECT_EQ(icon.Pixel(size / 2, size / 2) >> 24, 0xFFu) << size;
  }
  const std::string svg = IconSvg();
  EXPECT_NE(svg.find("viewBox=\"0 0 64 64\""), std::string::npos);
}

TEST(Registration, UnregisteringRemovesOnlyWhatRegisteringAdded) {
  TTempDir dir;
  // dir / "share" plays the data folder here, so nothing reaches the user's real one.
  const std::string data = dir / "share";
  // Another program's entries in the same folders.
  WriteFile(data + "/applications/other.desktop",
            std::string("[Desktop Entry]\nType=Application\nName=Other\n"));
  // Another program's files are placed first, so the unregister step can show it leaves them
  // alone.
  WriteFile(data + "/mime/packages/other.xml", std::string("<mime-info/>"));
  WriteFile(data + "/thumbnailers/other.thumbnailer", std::string("[Thumbnailer Entry]\n"));

  std::ostringstream report;
  // report gathers the messages of both calls and is never checked.
  RegisterEntries(data, {"/opt/b b/bin/brivell", "/opt/b b/bin/brivell-thumbnailer"}, report);
  for (const char* f : kRegistered) EXPECT_TRUE(FileExists(data + "/" + f)) << f;
  EXPECT_NE(Text(data + "/applications/brivell.desktop").find("Exec=\"/opt/b b/bin/brivell\" %F\n"),
            std::string::npos);
  // The external checks run only where the tool is installed, so the test still passes on hosts
  // without it.
  if (HaveProgram("desktop-file-validate")) {
    std::string out;
    // Quote keeps the path one shell word, and out carries the validator's complaints into the
    // failure message.
    EXPECT_EQ(
        RunProgram("/bin/sh",
                   {"-c", "desktop-file-validate " + Quote(data + "/applications/brivell.desktop")},
                   &out)
            .ExitCode,
        0)
        << out;
  }
  if (HaveProgram("update-mime-database")) {
    // The refreshed database knows the comic types by their globs.
    const std::string globs = Text(data + "/mime/globs2");
    EXPECT_NE(globs.find("application/vnd.comicbook+zip:*.cbz"), std::string::npos) << globs;
    EXPECT_NE(globs.find("application/x-cbt:*.cbt"), std::string::npos);
  }

  UnregisterEntries(data, report);
  for (const char* f : kRegistered) EXPECT_FALSE(FileExists(data + "/" + f)) << f;
  // The other program's three files must survive, which removing whole folders would fail.
  EXPECT_TRUE(FileExists(data + "/applications/other.desktop"));
  EXPECT_TRUE(FileExists(data + "/mime/packages/other.xml"));
  EXPECT_TRUE(FileExists(data + "/thumbnailers/other.thumbnailer"));
  // Unregistering twice is harmless.
  EXPECT_NO_THROW(UnregisterEntries(data, report));
}

TEST(Registration, ProgramRegistersForTheUserAndUnregisters) {
  TTempDir dir;  // points XDG_DATA_HOME into itself
  // This is read after TTempDir is built, because its constructor is what points XDG_DATA_HOME
  // into the temp folder.
  const std::string data = std::getenv("XDG_DATA_HOME");
  std::string out;
  ASSERT_EQ(RunProgram(BRIVELL_THUMBNAILER, {"--register", "--user"}, &out).ExitCode, 0) << out;
  for (const char* f : kRegistered) EXPECT_TRUE(FileExists(data + "/" + f)) << f;
  // The expected Exec is built from the canonical path through ExecArgument, so the quoting
  // matches whatever characters the build path holds.
  const std::string program = fs::canonical(BRIVELL_THUMBNAILER).string();
  EXPECT_NE(Text(data + "/thumbnailers/brivell.thumbnailer")
                .find("Exec=" + ExecArgument(program) + " -s %s %i %o"),
            std::string::npos);

  ASSERT_EQ(RunProgram(BRIVELL_THUMBNAILER, {"--unregister", "--user"}, &out).ExitCode, 0) << out;
  for (const char* f : kRegistered) EXPECT_FALSE(FileExists(data + "/" + f)) << f;

  // Conflicting switches and a stray argument both end with usage status 2. No Output is given, so
  // the program's messages are discarded.
  EXPECT_EQ(RunProgram(BRIVELL_THUMBNAILER, {"--register", "--unregister"}).ExitCode, 2);
  EXPECT_EQ(RunProgram(BRIVELL_THUMBNAILER, {"--register", "extra"}).ExitCode, 2);
}

}  // namespace
}  // namespace brivell::thumb::test
