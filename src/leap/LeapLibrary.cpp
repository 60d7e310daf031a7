/*
 * Loads the hand-tracking shared library once per process and exposes its resolved entry points.
 * The TLeapLibrary constructor opens the file, resolves each flat function under the "CSharp_"
 * prefix into TLeapApi and registers the binding's callbacks. BindLeapLibrary builds at most one
 * instance under a mutex and publishes it through an atomic pointer, which LeapApi reads without
 * locking when binding has succeeded. A failed bind is remembered, so later binds give the same
 * answer and LeapApi raises the saved reason.
 */
#include "leap/LeapLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "base/Format.h"
#include "leap/LeapErrors.h"
#include "leap/LeapTexts.h"

#ifndef BRIVELL_LEAP_LIBRARY
#define BRIVELL_LEAP_LIBRARY "libLeapCSharp.so"
#endif

namespace brivell::leap {

namespace {

// This reads the Linux /proc/self/exe link and returns an empty string when that fails.
std::string ExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // With an empty folder, beside is just Name: access checks it against the working directory,
  // while dlopen searches the library path.
  if (ec) return {};
  return exe.parent_path().string() + "/";
}

void* OpenLibrary(const std::string& Name, std::string& Path) {
  // RTLD_NODELETE: the handle is never closed, and the library's code must outlive any
  // thread it started.
  constexpr int kFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
  // A name that contains a slash is loaded as given, with no search.
  if (Name.find('/') != std::string::npos) {
    Path = Name;
    return ::dlopen(Name.c_str(), kFlags);
  }
  const std::string beside = ExecutableFolder() + Name;
  // If the file exists but dlopen fails on it, the search falls through to the system path and
  // Path becomes Name, so Path names the last attempt.
  if (::access(beside.c_str(), F_OK) == 0) {
    Path = beside;
    if (void* h = ::dlopen(beside.c_str(), kFlags)) return h;
  }
  Path = Name;
  return ::dlopen(Name.c_str(), kFlags);
}

std::mutex BindMutex;
std::atomic<const TLeapLibrary*> Bound{nullptr};  // set once, never freed
std::string BindError;
bool BindTried = false;

}  // namespace

const char* LeapLibraryName() {
  return BRIVELL_LEAP_LIBRARY;
}

TLeapLibrary::TLeapLibrary(const std::string& Name) {
  void* handle = OpenLibrary(Name, FPath);
  if (!handle) throw ELeapLibraryError(FormatText(kErrLoadLibrary, Name));
  // Binding stops at the first missing symbol and names both the file and that symbol; the handle
  // stays open.
  auto resolve = [&](const char* Symbol) {
    void* f = ::dlsym(handle, Symbol);
    if (!f) throw ELeapLibraryError(FormatText(kErrNotLeapLibrary, {Name, Symbol}));
    return f;
  };
#define LEAP_API_RESOLVE(Ret, Name, Params) \
  FApi.Name = reinterpret_cast<Ret(*) Params>(resolve("CSharp_" #Name));
  LEAP_FLAT_FUNCTIONS(LEAP_API_RESOLVE)
#undef LEAP_API_RESOLVE
  auto registerExceptions =
      reinterpret_cast<TLeapRegisterExceptions>(resolve(LEAP_REGISTER_EXCEPTIONS));
  auto registerArguments =
      reinterpret_cast<TLeapRegisterArgumentExceptions>(resolve(LEAP_REGISTER_ARGUMENT_EXCEPTIONS));
  auto registerString = reinterpret_cast<TLeapRegisterString>(resolve(LEAP_REGISTER_STRING));
  using namespace callbacks;
  registerExceptions(LeapApplication, LeapArithmetic, LeapDivideByZero, LeapIndexOutOfRange,
                     LeapInvalidCast, LeapInvalidOperation, LeapIo, LeapNullReference,
                     LeapOutOfMemory, LeapOverflow, LeapSystemException);
  registerArguments(LeapArgument, LeapArgumentNull, LeapArgumentOutOfRange);
  registerString(LeapString);
}

bool BindLeapLibrary(const std::string& Name) {
  std::lock_guard lock(BindMutex);
  // BindTried makes binding one-shot: after a failure, a later call with a different Name still
  // returns false without trying again.
  if (BindTried) return Bound != nullptr;
  BindTried = true;
  try {
    // The constructor throws on failure, so Bound stays null and the reason is kept.
    Bound.store(new TLeapLibrary(Name));
  } catch (const std::exception& e) {
    BindError = e.what();
  }
  return Bound != nullptr;
}

bool LeapLibraryBound() {
  return Bound.load() != nullptr;
}

std::string LeapLibraryError() {
  std::lock_guard lock(BindMutex);
  return BindError;
}

const TLeapApi& LeapApi() {
  // The acquire load pairs with the store in BindLeapLibrary, so the fields the constructor wrote
  // are visible here.
  if (const TLeapLibrary* library = Bound.load(std::memory_order_acquire)) return library->Api();
  std::lock_guard lock(BindMutex);
  // The lock keeps BindTried and BindError consistent; before any attempt to bind, the message is
  // kErrNotBound.
  throw ELeapLibraryError(BindTried ? BindError : std::string(kErrNotBound));
}

}  // namespace brivell::leap
