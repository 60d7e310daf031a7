#include "config/SystemLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/Errors.h"

namespace brivell {

std::string TSystemLock::Folder() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && *run) return run;
  std::error_code ec;
  std::string tmp = std::filesystem::temp_directory_path(ec).string();
  return ec ? std::string("/tmp") : tmp;
}

TSystemLock::TSystemLock(const std::string& Name) : FPath(Folder() + "/" + Name) {
  // O_NOFOLLOW: in a shared temp folder another user could plant a link under this name.
  // O_NONBLOCK: a pipe planted there must not hold the open until a writer comes.
  FHandle = ::open(FPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (FHandle < 0)
    throw EBrivellError("Cannot open lock file " + FPath + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(FHandle, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    throw EBrivellError("Cannot open lock file " + FPath + ": not a regular file");
  }
}

TSystemLock::~TSystemLock() {
  if (FHandle >= 0) ::close(FHandle);
}

void TSystemLock::Acquire() {
  while (::flock(FHandle, LOCK_EX) != 0) {
    if (errno != EINTR) throw EBrivellError("Cannot lock " + FPath + ": " + std::strerror(errno));
  }
}

void TSystemLock::Release() {
  ::flock(FHandle, LOCK_UN);
}

}  // namespace brivell
