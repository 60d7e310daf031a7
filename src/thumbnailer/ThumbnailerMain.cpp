// brivell-thumbnailer: the freedesktop thumbnailer of comic archives.
//
//   brivell-thumbnailer [-s SIZE] INPUT OUTPUT.png    file managers call it as "-s %s %i %o"
//   brivell-thumbnailer --register [--user]           installs the desktop entries
//   brivell-thumbnailer --unregister [--user]         removes what --register installed
//
// INPUT is a path or a file:// URI. The program writes OUTPUT and exits 0, or writes nothing
// and exits 1 when the file has no thumbnail. File managers run it on every file of a
// folder, so it bounds its own wall-clock time and address space.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "thumbnailer/CBThumb.h"
#include "thumbnailer/Registration.h"
#include "thumbnailer/ThumbOutput.h"

namespace {

using namespace brivell::thumb;

constexpr int kExitNoThumbnail = 1;
constexpr int kExitUsage = 2;

// File managers ask for 128 to 1024; past this a request is refused rather than allocated.
constexpr long kMaxThumbSide = 4096;
constexpr int kDefaultThumbSide = 256;

// Whole-process limits: a thumbnail that takes longer is abandoned.
constexpr unsigned kWallClockSeconds = 30;
constexpr rlim_t kAddressSpaceBytes = rlim_t{3} << 30;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

int Usage(std::ostream& Out, int Code) {
  Out << "usage: brivell-thumbnailer [-s SIZE] INPUT OUTPUT.png\n"
         "       brivell-thumbnailer --register [--user]\n"
         "       brivell-thumbnailer --unregister [--user]\n";
  return Code;
}

void OnAlarm(int) {
  RemovePendingOutput();
  _exit(kExitNoThumbnail);
}

void LimitResources() {
  struct sigaction sa {};
  sa.sa_handler = OnAlarm;
  sigaction(SIGALRM, &sa, nullptr);
  alarm(kWallClockSeconds);
  // The sanitizers reserve terabytes of address space; their builds go without the cap.
  if (!kSanitized) {
    rlimit limit{kAddressSpaceBytes, kAddressSpaceBytes};
    rlimit current{};
    if (getrlimit(RLIMIT_AS, &current) == 0 && current.rlim_cur > kAddressSpaceBytes)
      setrlimit(RLIMIT_AS, &limit);
  }
}

int RunThumbnail(int Size, const std::string& Input, const std::string& Output) {
  std::string path;
  if (!InputPath(Input, path)) return kExitNoThumbnail;
  LimitResources();
  TCBThumb thumb;
  if (thumb.Initialize(path, 0) != S_OK) return kExitNoThumbnail;
  brivell::TBitmap32 bitmap;
  TThumbAlpha alpha = TThumbAlpha::WTSAT_UNKNOWN;
  if (thumb.GetThumbnail(uint32_t(Size), bitmap, alpha) != S_OK) return kExitNoThumbnail;
  return WriteThumbnailPng(bitmap, alpha, Output) ? 0 : kExitNoThumbnail;
}

}  // namespace

int main(int argc, char** argv) {
  int size = kDefaultThumbSide;
  bool registerEntries = false, unregisterEntries = false, user = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-s" || arg == "--size") {
      if (i + 1 >= argc) return Usage(std::cerr, kExitUsage);
      char* end = nullptr;
      errno = 0;
      const long v = std::strtol(argv[++i], &end, 10);
      if (errno != 0 || end == argv[i] || *end != '\0' || v < 1 || v > kMaxThumbSide) {
        std::cerr << "brivell-thumbnailer: the size must be 1 to " << kMaxThumbSide << '\n';
        return kExitUsage;
      }
      size = int(v);
    } else if (arg == "--register") {
      registerEntries = true;
    } else if (arg == "--unregister") {
      unregisterEntries = true;
    } else if (arg == "--user") {
      user = true;
    } else if (arg == "-h" || arg == "--help") {
      return Usage(std::cout, 0);
    } else if (arg == "--") {
      files.insert(files.end(), argv + i + 1, argv + argc);
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(std::cerr, kExitUsage);
    } else {
      files.push_back(arg);
    }
  }
  try {
    if (registerEntries || unregisterEntries) {
      if (registerEntries == unregisterEntries || !files.empty())
        return Usage(std::cerr, kExitUsage);
      const TRegistrationScope scope =
          user ? TRegistrationScope::rsUser : TRegistrationScope::rsSystem;
      if (registerEntries)
        RegisterThumbnailer(scope, std::cout);
      else
        UnregisterThumbnailer(scope, std::cout);
      return 0;
    }
    if (user || files.size() != 2) return Usage(std::cerr, kExitUsage);
    return RunThumbnail(size, files[0], files[1]);
  } catch (const std::exception& e) {
    std::cerr << "brivell-thumbnailer: " << e.what() << '\n';
    return kExitNoThumbnail;
  }
}
