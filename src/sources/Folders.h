#pragma once
// Everything that works with folders and file names rather than archive contents: the
// folder scan that turns a folder into a book of loose images, and the neighbouring-file
// search behind "Load next file" / "Load previous file".
//
// Runs on the loading thread (the folder scan appends to the context's book).

#include <cstdint>
#include <functional>
#include <string>

#include "base/Path.h"
#include "sources/LoadContext.h"
#include "sources/NaturalCompare.h"

namespace brivell {

// Appends one TImageStream per image file found in Folder ("/"-terminated), in the order
// the file system lists them, reading each whole file into memory: ArchiveName = TopFolder,
// path = the file's full path, the given comic id and volume, index 0. Names beginning with
// "." are skipped; subfolders are scanned with Depth - 1 while Depth > 0; every other file
// is ignored. A subfolder that cannot be listed, or that is already being scanned higher up
// (a symbolic-link loop), is skipped. Raises when Folder itself cannot be listed or an image
// file cannot be read. Stops early once the context is closing.
void ScanFolder(ILoadContext& Context, const std::string& Folder, int32_t Depth,
                const std::string& TopFolder, int32_t ComicId, int32_t Volume);

// An existing folder, or a name whose lower-cased extension is ".cbr", ".cbz", ".cbt",
// ".cb7", ".jpg", ".jpeg", ".png", ".gif", ".bmp", ".webp", ".tiff", or (only with
// SearchForArchives) ".rar", ".zip".
bool IsNeighbourCandidate(const std::string& Path, bool SearchForArchives);

// The neighbour candidates of Folder ("/"-terminated; empty for the current folder) as Folder
// + name, sorted naturally with extensions (plain order when Alphabetic). Hidden (dot) names
// are left out.
TLogicalStringList ListNeighbours(const std::string& Folder, bool SearchForArchives,
                                  bool Alphabetic);

// The next (Direction +1) or previous (-1) file search from the book whose FArchiveName is
// ArchiveName: walks the sorted neighbours from ArchiveName's place and calls TryLoad on each
// in turn until one returns true (loaded without error). Returns the path that loaded, or ""
// when ArchiveName is not among the neighbours or none loaded.
std::string LoadNeighbour(const std::string& ArchiveName, int Direction, bool SearchForArchives,
                          bool Alphabetic,
                          const std::function<bool(const std::string& Path)>& TryLoad);

// True when Path names an existing folder (following symbolic links).
bool DirectoryExists(const std::string& Path);

}  // namespace brivell
