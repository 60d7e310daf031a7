#pragma once
// Parts of a file path. Paths are UTF-8 (or raw bytes) with "/" as the only separator: "\" and
// ":" are ordinary characters of a file name here ("Batman: Year One.cbz").

#include <string>
#include <string_view>

namespace brivell {

// The folder part of Path, up to and including its last "/"; empty for a bare name
// ("vol2.cbz"). "/a/b.cbz" gives "/a/", "/a/b/" gives "/a/b/", "/x" gives "/".
std::string ExtractFilePath(std::string_view Path);

// The name after the last "/" (all of Path when it has none; empty when it ends in "/").
std::string_view ExtractFileName(std::string_view Path);

// A folder part as a folder to open: "." for the empty folder part of a bare name, so that
// the neighbours of "vol2.cbz" are those of the current folder.
std::string FolderToOpen(std::string_view Folder);

}  // namespace brivell
