#pragma once
// A temporary folder for one test, removed with everything in it at the end. The lock file
// and any per-user folder the code under test looks for are pointed into it, so no test
// touches the real user's folders.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace brivell::test {

class TTempFolder {
 public:
  TTempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brivell-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    FPath = tmpl;
    std::filesystem::create_directories(FPath + "/run");
    std::filesystem::create_directories(FPath + "/home");
    setenv("XDG_RUNTIME_DIR", (FPath + "/run").c_str(), 1);
    setenv("HOME", (FPath + "/home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  ~TTempFolder() {
    std::error_code ec;
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(FPath, ec);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

 private:
  std::string FPath;
};

}  // namespace brivell::test
