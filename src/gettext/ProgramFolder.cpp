/*
 * Resolves the folder from the executable's symlink with the non-throwing std::filesystem calls.
 */
#include "gettext/ProgramFolder.h"

#include <filesystem>
#include <system_error>

namespace brivell {

std::string ProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If current_path fails too, its empty result gives "".
  if (ec || exe.empty()) return std::filesystem::current_path(ec).string();
  return exe.parent_path().string();
}

}  // namespace brivell
