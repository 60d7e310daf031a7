#pragma once
// The desktop entries of Brivell: the shared-mime-info package of the comic types, the
// thumbnailer entry, the reader's application entry and its icon. The one source of these
// files: the build writes them for `cmake --install`, and `brivell-thumbnailer --register`
// writes them for a data folder of its own choosing. Pure functions; any thread.

#include <string>
#include <vector>

#include "brivellutils/Bitmap32.h"

namespace brivell::thumb {

// The comic book MIME types the thumbnailer and the reader handle.
inline constexpr const char* kComicMimeTypes[] = {"application/vnd.comicbook+zip",
                                                  "application/vnd.comicbook-rar",
                                                  "application/x-cb7", "application/x-cbt"};

// One file of the entries: its path below a data folder ("share") and its bytes.
struct TDesktopFile {
  std::string RelativePath;
  std::string Content;
};

// Programs named by the entries, as absolute paths.
struct TEntryPrograms {
  std::string Reader;       // brivell
  std::string Thumbnailer;  // brivell-thumbnailer
};

// The files --register installs: MIME package, thumbnailer entry, application entry and the
// scalable icon. Raises EBrivellError for a program path a desktop entry cannot carry (a
// control character, or not absolute).
std::vector<TDesktopFile> RegisteredFiles(const TEntryPrograms& Programs);

std::string MimePackageXml();
std::string ThumbnailerEntry(const std::string& Thumbnailer);
std::string ApplicationEntry(const std::string& Reader);

// The program's icon: a comic book cover with panels and a speech bubble, as SVG (64 x 64
// user units) and painted at Size x Size pixels (anti-aliased, transparent outside).
std::string IconSvg();
TBitmap32 PaintIcon(int32_t Size);
// The pixel sizes installed as PNG under icons/hicolor.
inline constexpr int32_t kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// One argument of an Exec line: as is when it needs no quoting, else in double quotes with
// '"', '`', '$' and '\' escaped; '%' doubled; then escaped for a key-file string value.
std::string ExecArgument(const std::string& Path);

}  // namespace brivell::thumb
