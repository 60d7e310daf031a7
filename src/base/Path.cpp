/*
 * Splits paths at the last "/" only, as plain string operations without touching the file system.
 */
#include "base/Path.h"

namespace brivell {

std::string ExtractFilePath(std::string_view Path) {
  const size_t slash = Path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(Path.substr(0, slash + 1));
}

std::string_view ExtractFileName(std::string_view Path) {
  const size_t slash = Path.rfind('/');
  // The result views Path's characters, so it must not outlive the caller's string.
  return slash == std::string_view::npos ? Path : Path.substr(slash + 1);
}

std::string FolderToOpen(std::string_view Folder) {
  return Folder.empty() ? std::string(".") : std::string(Folder);
}

}  // namespace brivell
