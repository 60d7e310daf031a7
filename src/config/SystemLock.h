#pragma once
// TSystemLock: the lock every running instance of the reader takes before it touches the
// settings database. It is an exclusive flock() on a file named after the lock in
// $XDG_RUNTIME_DIR (else the system temp folder); the kernel drops it when the process dies.

#include <string>

namespace brivell {

inline constexpr const char* kConfigLockName = "A50DE5E104CF477092C1F775F040CD8B";

class TSystemLock {
 public:
  // Opens (creating when missing) the lock file; raises EBrivellError when it cannot.
  explicit TSystemLock(const std::string& Name);
  ~TSystemLock();
  TSystemLock(const TSystemLock&) = delete;
  TSystemLock& operator=(const TSystemLock&) = delete;

  // Waits without time limit until this process holds the lock.
  void Acquire();
  void Release();
  const std::string& Path() const { return FPath; }

  // The lock file's folder: $XDG_RUNTIME_DIR when set, else the temp folder.
  static std::string Folder();

 private:
  std::string FPath;
  int FHandle = -1;
};

}  // namespace brivell
