/*
 * Puts the files from RegisteredFiles into a data folder, takes them out again, and runs the
 * desktop's database tools on that folder. RegisterThumbnailer and UnregisterThumbnailer pick the
 * folder from the scope and hand over to RegisterEntries or UnregisterEntries. The user scope
 * reads the environment; the system scope uses the program's own folder. Both hand-over functions
 * end in RefreshDatabases. Files are written through a temporary file and a rename, and tools are
 * run through posix_spawnp and waitpid.
 */
#include "thumbnailer/Registration.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "brivellutils/Errors.h"
#include "gettext/ProgramFolder.h"

extern char** environ;

namespace brivell::thumb {

namespace fs = std::filesystem;

namespace {

void WriteFileAtomically(const std::string& Path, const std::string& Content) {
  std::error_code ec;
  fs::create_directories(fs::path(Path).parent_path(), ec);
  if (ec) throw EBrivellError("Cannot create the folder of " + Path + ": " + ec.message());
  std::string temp = Path + ".XXXXXX";
  // mkstemp fills in the six X's in place and creates the file with mode 0600. fchmod then widens
  // it to 0644 so other users' desktop tools can read a system registration.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw EBrivellError("Cannot write " + Path + ": " + std::strerror(errno));
  bool ok = ::fchmod(fd, 0644) == 0;
  size_t done = 0;
  while (ok && done < Content.size()) {
    const ssize_t n = ::write(fd, Content.data() + done, Content.size() - done);
    // A write interrupted by a signal is retried; any other zero or negative count ends the loop
    // as a failure.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  // The write's errno is kept so that it can still be reported when close and rename leave errno
  // at zero.
  const int savedErrno = errno;
  ok = ::close(fd) == 0 && ok;
  // The rename runs only after a successful close, within the same folder, so readers see either
  // the old file or the complete new one. On any failure the temporary file is unlinked.
  if (ok) ok = ::rename(temp.c_str(), Path.c_str()) == 0;
  if (!ok) {
    const int err = errno ? errno : savedErrno;
    ::unlink(temp.c_str());
    throw EBrivellError("Cannot write " + Path + ": " + std::strerror(err));
  }
}

// Runs Program (looked up in PATH) with Args and waits. False when it is not installed.
bool RunTool(const std::string& Program, const std::vector<std::string>& Args, int& ExitCode) {
  std::vector<char*> argv;
  std::string name = Program;
  argv.push_back(name.data());
  // posix_spawnp takes mutable char pointers; the copies give each argument writable storage that
  // lives until the spawn returns.
  std::vector<std::string> copies(Args);
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, Program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return false;
  int status = 0;
  // waitpid is retried after EINTR. A child killed by a signal reports 128 plus the signal number,
  // so SIGKILL gives 137.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ExitCode =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return true;
}

// The file paths below a data folder that registering writes.
std::vector<std::string> RegisteredPaths() {
  std::vector<std::string> paths;
  // The program paths do not change the relative paths; "/" only has to pass CheckProgramPath.
  for (const auto& f : RegisteredFiles({"/", "/"})) paths.push_back(f.RelativePath);
  return paths;
}

}  // namespace

std::string RegistrationDataFolder(TRegistrationScope Scope) {
  if (Scope == TRegistrationScope::rsUser) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A value that is not absolute is ignored, so XDG_DATA_HOME=data falls through to
    // $HOME/.local/share.
    if (xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::string(home) + "/.local/share";
    throw EBrivellError("Neither XDG_DATA_HOME nor HOME names the user's data folder");
  }
  const fs::path bin = ProgramFolder();
  if (bin.filename() != "bin")
    throw EBrivellError("The program is not installed in a bin folder (" + bin.string() +
                        "); register it for this user with --user");
  return (bin.parent_path() / "share").string();
}

TEntryPrograms InstalledPrograms() {
  const std::string folder = ProgramFolder();
  return {folder + "/brivell", folder + "/brivell-thumbnailer"};
}

void RegisterEntries(const std::string& DataFolder, const TEntryPrograms& Programs,
                     std::ostream& Report) {
  for (const TDesktopFile& file : RegisteredFiles(Programs)) {
    const std::string path = DataFolder + "/" + file.RelativePath;
    WriteFileAtomically(path, file.Content);
    Report << "installed " << path << '\n';
  }
  RefreshDatabases(DataFolder, Report);
}

void UnregisterEntries(const std::string& DataFolder, std::ostream& Report) {
  for (const std::string& relative : RegisteredPaths()) {
    const std::string path = DataFolder + "/" + relative;
    // A missing file is skipped quietly, so unregistering twice, or after a partial registration,
    // still succeeds.
    if (::unlink(path.c_str()) == 0)
      Report << "removed " << path << '\n';
    else if (errno != ENOENT)
      throw EBrivellError("Cannot remove " + path + ": " + std::strerror(errno));
  }
  RefreshDatabases(DataFolder, Report);
}

void RefreshDatabases(const std::string& DataFolder, std::ostream& Report) {
  struct TTool {
    const char* Program;
    const char* Folder;
  };
  for (const TTool& tool :
       {TTool{"update-mime-database", "mime"}, TTool{"update-desktop-database", "applications"}}) {
    const std::string folder = DataFolder + "/" + tool.Folder;
    std::error_code ec;
    // A tool runs only on a folder that exists. Its failure or absence is reported, not raised, so
    // registering or unregistering still completes.
    if (!fs::is_directory(folder, ec)) continue;
    int code = 0;
    if (!RunTool(tool.Program, {folder}, code))
      Report << tool.Program << " not found; " << folder << " not refreshed\n";
    else if (code != 0)
      Report << tool.Program << " failed on " << folder << " (exit " << code << ")\n";
    else
      Report << "refreshed " << folder << '\n';
  }
}

void RegisterThumbnailer(TRegistrationScope Scope, std::ostream& Report) {
  RegisterEntries(RegistrationDataFolder(Scope), InstalledPrograms(), Report);
}

void UnregisterThumbnailer(TRegistrationScope Scope, std::ostream& Report) {
  UnregisterEntries(RegistrationDataFolder(Scope), Report);
}

}  // namespace brivell::thumb
