/*
 * Provides the shared test helpers: a sandbox folder, a process runner, file helpers and small
 * test images. TTempDir makes a unique folder with mkdtemp and points HOME and the XDG variables
 * into it. Any program started later through RunProgram, Shell or HaveProgram inherits that
 * sandbox. RunProgram forks and execs without a shell, can capture standard output and error
 * through a pipe, and takes the exit status and peak memory from wait4. The Page encoders paint an
 * opaque one-colour bitmap and pass it to the library encoders, while ReadPng and NearColour check
 * what the thumbnailer wrote.
 */
#include "ThumbTestSupport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "brivellutils/ImageDecode.h"

namespace brivell::thumb::test {

namespace fs = std::filesystem;

TTempDir::TTempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why the writable data() of a
  // std::string is passed.
  std::string pattern = (fs::temp_directory_path() / "brivell-thumb-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  FPath = pattern;
  // Only home is created; the XDG paths are just set. All four variables stay set after the object
  // is gone, since the destructor does not restore them.
  fs::create_directories(FPath + "/home");
  ::setenv("HOME", (FPath + "/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (FPath + "/home/.config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (FPath + "/home/.local/share").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (FPath + "/home/.cache").c_str(), 1);
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // Owner permissions are added back to the top folder first so remove_all can enter it; the
  // error_code overloads keep the destructor from throwing.
  fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(FPath, ec);
}

TRunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                      std::string* Output) {
  int pipeFds[2] = {-1, -1};
  if (Output && ::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // In the child both standard output and error go to the pipe's write end when capturing,
    // otherwise to /dev/null.
    const int sink = ::open("/dev/null", O_WRONLY);
    const int out = Output ? pipeFds[1] : sink;
    ::dup2(out, 1);
    ::dup2(out, 2);
    // argv[0] is Program itself and the list ends with nullptr as execv needs; if execv returns,
    // the child leaves with status 127 through _exit.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Program.c_str()));
    for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(Program.c_str(), argv.data());
    ::_exit(127);
  }
  // The parent closes its write end first, or read would never see end of file; it then reads
  // until end of file, retrying when a signal interrupts.
  if (Output) {
    ::close(pipeFds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) Output->append(buf, size_t(n));
    ::close(pipeFds[0]);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  TRunResult r;
  // A child killed by signal 9 reports 137.
  r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // On Linux ru_maxrss is in kilobytes.
  r.PeakRssKb = usage.ru_maxrss;
  return r;
}

// Wraps s in single quotes and turns each embedded quote into close, escaped quote, reopen: it's
// becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'')
      r += "'\\''";
    else
      r += c;
  }
  return r + "'";
}

bool Shell(const std::string& Folder, const std::string& Command) {
  const std::string cmd = "cd " + Quote(Folder) + " && (" + Command + ") >/dev/null 2>&1";
  // std::system returns the wait status, which is 0 only for a normal exit with status 0.
  return std::system(cmd.c_str()) == 0;
}

bool HaveProgram(const std::string& Name) {
  return std::system(("command -v " + Name + " >/dev/null 2>&1").c_str()) == 0;
}

void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  const fs::path p(Path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

void WriteFile(const std::string& Path, const std::string& Text) {
  WriteFile(Path, std::vector<uint8_t>(Text.begin(), Text.end()));
}

std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  // A file that cannot be opened yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

bool FileExists(const std::string& Path) {
  std::error_code ec;
  // The error_code overload turns errors such as denied search permission into false instead of an
  // exception.
  return fs::exists(Path, ec);
}

namespace {

TBitmap32 Page(int32_t Width, int32_t Height, uint32_t Rgb) {
  TBitmap32 b(Width, Height);
  b.Clear(0xFF000000u | Rgb);
  return b;
}

}  // namespace

std::vector<uint8_t> PagePng(int32_t Width, int32_t Height, uint32_t Rgb) {
  std::vector<uint8_t> out;
  EncodeImage(Page(Width, Height, Rgb), TImageType::itPng, out);
  return out;
}

std::vector<uint8_t> PageJpeg(int32_t Width, int32_t Height, uint32_t Rgb) {
  std::vector<uint8_t> out;
  EncodeImage(Page(Width, Height, Rgb), TImageType::itJpeg, out);
  return out;
}

std::vector<uint8_t> PageWebP(int32_t Width, int32_t Height, uint32_t Rgb) {
  TBitmap32Frames frames;
  auto frame = std::make_unique<TBitmap32Frame>();
  // The WebP encoder takes frames, so the page is copied into a new frame through its TBitmap32
  // base.
  static_cast<TBitmap32&>(*frame) = Page(Width, Height, Rgb);
  frames.Add(std::move(frame));
  std::vector<uint8_t> out;
  EncodeWebPFrames(frames, out);
  return out;
}

TBitmap32 ReadPng(const std::string& Path) {
  TBitmap32 b;
  const std::vector<uint8_t> bytes = ReadFile(Path);
  // An empty file and any decode exception both give an empty bitmap, so callers test Empty.
  if (bytes.empty()) return b;
  try {
    DecodeImage(b, bytes);
  } catch (...) {
    return TBitmap32();
  }
  return b;
}

bool NearColour(TColor32 Pixel, uint32_t Rgb, int Tolerance) {
  // Shifts 0, 8 and 16 compare blue, green and red, and alpha is ignored. With the default
  // tolerance, 0x20C046 matches 0x20C040 but 0x20C047 does not.
  for (int shift : {0, 8, 16}) {
    const int a = int(Pixel >> shift & 0xFF), b = int(Rgb >> shift & 0xFF);
    if (std::abs(a - b) > Tolerance) return false;
  }
  return true;
}

}  // namespace brivell::thumb::test
