/*
 * Turns a folder into a book and finds the files beside a book. Scan walks the folder tree, adding
 * an entry without bytes for each image file. It tracks the chain of open folders by device and
 * inode, and keeps the top folder's ComicInfo.xml. ScanFolder then sorts the entries into book
 * order and loads each file's bytes in turn, handing pages to the context until it is closing or
 * has enough. ListNeighbours lists a folder's loadable names, sorted, and LoadNeighbour walks that
 * list from the current path in one direction until TryLoad accepts an entry.
 */
#include "sources/Folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "brivellutils/ImageDecode.h"
#include "sources/ComicInfo.h"
#include "sources/FormatDetect.h"
#include "sources/ImageArchive.h"

namespace brivell {

namespace {

// Used with unique_ptr so the directory stream is closed on every return and every exception from
// Scan and ListNeighbours.
struct TDirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using TDirHandle = std::unique_ptr<DIR, TDirCloser>;

using TFolderId = std::pair<dev_t, ino_t>;

// An unreadable file yields an invalid TComicInfo (Valid false) instead of raising.
TComicInfo ReadComicInfo(const std::string& Path) {
  TMemoryStream xml;
  try {
    xml.LoadFromFile(Path);
  } catch (const EBrivellError&) {
    return {};
  }
  return ParseComicInfo(xml.Bytes());
}

// Lists the images of Folder and its subfolders (down to Depth) into Pages, without their
// bytes.
void Scan(ILoadContext& Context, const std::string& Folder, int32_t Depth,
          const std::string& TopFolder, int32_t ComicId, int32_t Volume,
          std::vector<TFolderId>& Stack, bool Top, std::optional<TComicInfo>& ComicInfo,
          TImageList& Pages) {
  TDirHandle dir(opendir(Folder.c_str()));
  // Only the top folder raises; a subfolder that cannot be opened is skipped.
  if (!dir) {
    if (Top) throw EStreamError("Cannot open folder " + Folder + ": " + std::strerror(errno));
    return;
  }
  struct stat self {};
  // While this folder's entries are scanned, its device and inode stay on Stack, so a link back to
  // it or to an ancestor is recognised.
  if (fstat(dirfd(dir.get()), &self) == 0) Stack.emplace_back(self.st_dev, self.st_ino);
  while (dirent* e = readdir(dir.get())) {
    if (Context.Closing()) break;
    // Skips ".", ".." and hidden names.
    if (e->d_name[0] == '.') continue;
    // Names are appended directly, so Folder must end with "/"; subfolders are passed on with "/"
    // added.
    const std::string path = Folder + e->d_name;
    struct stat st {};
    // stat follows symbolic links, so a link to a folder is scanned as a folder, and loop
    // detection uses the target's identity.
    if (stat(path.c_str(), &st) != 0) continue;  // a dangling link names nothing
    if (S_ISDIR(st.st_mode)) {
      // Depth 0 scans no subfolders; Depth 1 scans one level below.
      if (Depth <= 0) continue;
      bool onStack = false;
      for (const auto& id : Stack)
        onStack = onStack || (id.first == st.st_dev && id.second == st.st_ino);
      if (!onStack)
        Scan(Context, path + "/", Depth - 1, TopFolder, ComicId, Volume, Stack, false, ComicInfo,
             Pages);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    // Only the book folder's own ComicInfo.xml describes the book.
    if (Top && IsComicInfoName(e->d_name)) {
      // An oversized ComicInfo.xml still counts as present, so the context receives Valid false. A
      // second match with different letter case overwrites the first.
      ComicInfo = st.st_size <= off_t(kMaxComicInfoBytes) ? ReadComicInfo(path) : TComicInfo{};
      continue;
    }
    const TImageType type = GetImageType(path);
    if (type == TImageType::itUnk) continue;
    // Every folder image gets index 0, so its place in the book comes only from comparing paths in
    // SortBook.
    Pages.push_back(std::make_unique<TImageStream>(TopFolder, path, ComicId, type, Volume, 0));
  }
  if (!Stack.empty()) Stack.pop_back();
}

}  // namespace

void ScanFolder(ILoadContext& Context, const std::string& Folder, int32_t Depth,
                const std::string& TopFolder, int32_t ComicId, int32_t Volume) {
  std::vector<TFolderId> stack;
  std::optional<TComicInfo> comicInfo;
  TImageList pages;
  Scan(Context, Folder, Depth, TopFolder, ComicId, Volume, stack, true, comicInfo, pages);
  // Reported before any page is loaded, and only when the top folder had one.
  if (comicInfo) Context.ComicInfoRead(*comicInfo);
  // The names are all known before any file is read: the files are read in book order, so
  // the first page can be shown at once, and a caller that needs only the first pages stops
  // the reading there.
  SortBook(pages, Context.AlphabeticSort());
  for (size_t i = 0; i < pages.size() && !Context.Closing(); ++i) {
    // Once the context has enough pages, it is told how many sorted pages remain: with 40 pages
    // and 3 loaded, 37.
    if (Context.EnoughPages()) {
      Context.PagesLeftUnread(pages.size() - i);
      break;
    }
    // The static_cast holds because Scan creates only TImageStream entries.
    auto& page = static_cast<TImageStream&>(*pages[i]);
    // A read failure raises out of ScanFolder; pages already appended stay in the context.
    page.FStream.LoadFromFile(page.FPath);
    Context.AppendImage(std::move(pages[i]));
    if (Context.ImageCount() == 1) Context.ShowFirstPageEarly();
    Context.ProcessMessages();
  }
}

bool DirectoryExists(const std::string& Path) {
  struct stat st {};
  return !Path.empty() && stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsNeighbourCandidate(const std::string& Path, bool SearchForArchives) {
  if (DirectoryExists(Path)) return true;
  const std::string ext = LowerExtension(Path);
  static const char* const kAlways[] = {".cbr",  ".cbz",  ".cbt", ".cb7",  ".jpg",
                                        ".jpeg", ".png",  ".gif", ".bmp",  ".webp",
                                        ".tiff", ".avif", ".jxl", ".heic", ".heif"};
  for (const char* e : kAlways)
    if (ext == e) return true;
  // SearchForArchives adds ".rar" and ".zip" to the fixed list and never removes anything from it.
  return SearchForArchives && (ext == ".rar" || ext == ".zip");
}

TLogicalStringList ListNeighbours(const std::string& Folder, bool SearchForArchives,
                                  bool Alphabetic) {
  TLogicalStringList list(true, Alphabetic);
  // The empty folder part of a bare name ("vol2.cbz") is the current folder; the listed
  // names stay relative, like the name they are compared with.
  TDirHandle dir(opendir(FolderToOpen(Folder).c_str()));
  if (!dir) return list;
  while (dirent* e = readdir(dir.get())) {
    if (e->d_name[0] == '.') continue;
    // Folder may be empty, so names stay in the same form as the path being searched for.
    std::string path = Folder + e->d_name;
    if (IsNeighbourCandidate(path, SearchForArchives)) list.Add(std::move(path));
  }
  list.Sort();
  return list;
}

std::string LoadNeighbour(const std::string& ArchiveName, int Direction, bool SearchForArchives,
                          bool Alphabetic,
                          const std::function<bool(const std::string& Path)>& TryLoad) {
  std::string current = ArchiveName;
  while (current.size() > 1 && current.back() == '/') current.pop_back();
  const TLogicalStringList list =
      ListNeighbours(ExtractFilePath(current), SearchForArchives, Alphabetic);
  size_t k = 0;
  if (!list.Find(current, k)) return {};
  if (Direction > 0) {
    // Walks past each candidate TryLoad refuses; from k = 2 in a list of 5, it tries 3 and then 4
    // before giving up.
    while (k + 1 < list.Count()) {
      if (TryLoad(list[k + 1])) return list[k + 1];
      ++k;
    }
  } else {
    while (k > 0) {
      if (TryLoad(list[k - 1])) return list[k - 1];
      --k;
    }
  }
  return {};
}

}  // namespace brivell
