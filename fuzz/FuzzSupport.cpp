/*
 * Gives fuzz targets a scratch folder per process, made by mkdtemp on first use and deleted by an
 * exit handler, into which WriteScratchFile writes each input whole, and lets ProbePages ask every
 * appended page for its size while ignoring EBrivellError. Failing to create the folder or write a
 * file aborts the process.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/Errors.h"

namespace brivell::fuzz {

namespace {

// Allocated once and never freed, so the exit handler can still read it after the
// static destructors have run.
const std::string& ScratchFolder() {
  static const std::string* folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brivell-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("brivell fuzz: cannot create a scratch folder");
      std::abort();
    }
    auto* path = new std::string(pattern + "/");
    // The handler calls ScratchFolder again, which by then returns the stored path instead of
    // making a new folder.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    return path;
  }();
  return *folder;
}

}  // namespace

std::string WriteScratchFile(const std::string& Name, const uint8_t* Data, size_t Size) {
  const std::string path = ScratchFolder() + Name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror("brivell fuzz: cannot write a scratch file");
    std::abort();
  }
  size_t done = 0;
  // A write may take fewer bytes than asked, so it loops until all Size bytes are written.
  while (done < Size) {
    const ssize_t n = ::write(fd, Data + done, Size - done);
    if (n <= 0) {
      std::perror("brivell fuzz: cannot write a scratch file");
      std::abort();
    }
    done += size_t(n);
  }
  ::close(fd);
  return path;
}

void ProbePages(TFuzzContext& Context) {
  for (const auto& page : Context.Book) {
    try {
      (void)page->GetSize();
    } catch (const EBrivellError&) {
    }
  }
}

}  // namespace brivell::fuzz
