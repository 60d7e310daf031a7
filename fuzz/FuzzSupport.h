#pragma once
// Helpers shared by the fuzz targets: a private scratch folder for parsers that read files,
// and a load context that records what a document source does without any window.
//
// Each fuzz target runs its input on one thread; nothing here is shared between threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/ImageArchive.h"
#include "sources/LoadContext.h"

namespace brivell::fuzz {

// Writes Size bytes to Name inside the process's scratch folder (created on first use under
// $TMPDIR or /tmp, removed at exit) and returns the full path. The file is replaced on each
// call, so one input never sees the bytes of another. Aborts when the folder cannot be
// written: a fuzzer that silently reads nothing finds nothing.
std::string WriteScratchFile(const std::string& Name, const uint8_t* Data, size_t Size);

// A load context for sources under fuzzing: pages go into Book, errors are counted, the
// password prompt answers with a fixed password, the window never closes.
class TFuzzContext : public ILoadContext {
 public:
  void EnterPasswordScope() override { ++FScopeDepth; }
  void LeavePasswordScope() override { --FScopeDepth; }
  int AskPassword(std::string& Password) override {
    Password = "brivell";
    return 0;
  }
  int ProgressOverlay(const void*, bool, int64_t) override { return 0; }
  void ProcessMessages() override {}
  bool Closing() const override { return false; }
  bool AlphabeticSort() const override { return false; }
  void AppendImage(std::unique_ptr<TImageArchive> Entry) override {
    Book.push_back(std::move(Entry));
  }
  size_t ImageCount() const override { return Book.size(); }
  int32_t OpenComic(const std::string&) override { return 1; }
  void ShowLoadingError(const std::string&, bool) override { ++Errors; }

  // Every scope entered was left again: a source that leaks a scope would leave the real
  // window asking for passwords in the wrong place.
  bool Balanced() const { return FScopeDepth == 0; }

  TImageList Book;
  int Errors = 0;

 private:
  int FScopeDepth = 0;
};

// Touches every page the source appended: its header size, which reads the entry's bytes
// the way the page layout does. Errors of a damaged page are expected and ignored.
void ProbePages(TFuzzContext& Context);

}  // namespace brivell::fuzz
