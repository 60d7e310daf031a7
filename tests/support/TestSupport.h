#pragma once
// Shared helpers of the test programs (library test_support): temporary folders, the
// current folder, byte files, small real images, and a recording ILoadContext.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sources/ImageArchive.h"
#include "sources/LoadContext.h"

namespace brivell::testing {

// A fresh folder under the system temp folder, removed with the object. Path ends in "/".
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return FPath + Name; }

 private:
  std::string FPath;
};

// Makes Folder the process's current folder for the life of the object (tests of bare
// relative names such as "vol2.cbz"), then restores the previous one.
class TCurrentFolder {
 public:
  explicit TCurrentFolder(const std::string& Folder);
  ~TCurrentFolder();
  TCurrentFolder(const TCurrentFolder&) = delete;
  TCurrentFolder& operator=(const TCurrentFolder&) = delete;

 private:
  std::filesystem::path FPrevious;
};

void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes);
void WriteFile(const std::string& Path, const std::string& Text);
std::vector<uint8_t> ReadFile(const std::string& Path);

// A valid 8-bit RGB PNG of the given size filled with one colour (0xRRGGBB).
std::vector<uint8_t> MakePng(int Width, int Height, uint32_t Rgb = 0x336699);

// Records what sources do through their context.
class TFakeContext : public ILoadContext {
 public:
  void EnterPasswordScope() override {
    ++ScopeDepth;
    ++ScopesEntered;
  }
  void LeavePasswordScope() override { --ScopeDepth; }
  int AskPassword(std::string& Password) override {
    ++PasswordRequests;
    if (!PasswordAnswer) return 1;
    Password = *PasswordAnswer;
    return 0;
  }
  int ProgressOverlay(const void*, bool Total, int64_t Value) override {
    if (Total)
      ProgressTotal = Value;
    else
      ProgressSteps.push_back(Value);
    if (CloseAfterSteps >= 0 && int(ProgressSteps.size()) >= CloseAfterSteps) ClosingFlag = true;
    return 0;
  }
  void HideProgress() override { ++ProgressHidden; }
  void ProcessMessages() override { ++MessagesProcessed; }
  bool Closing() const override { return ClosingFlag; }
  bool AlphabeticSort() const override { return Alphabetic; }
  void AppendImage(std::unique_ptr<TImageArchive> Entry) override {
    Book.push_back(std::move(Entry));
  }
  size_t ImageCount() const override { return Book.size(); }
  int32_t OpenComic(const std::string& FileName) override {
    Comics.push_back(FileName);
    return int32_t(Comics.size());
  }
  void ShowLoadingError(const std::string& FileName, bool Warning) override {
    Errors.push_back(FileName);
    Warnings += Warning ? 1 : 0;
  }

  TImageList Book;
  std::vector<std::string> Errors;
  std::vector<std::string> Comics;
  std::vector<int64_t> ProgressSteps;
  int64_t ProgressTotal = 0;
  int ProgressHidden = 0;
  int MessagesProcessed = 0;
  int ScopeDepth = 0;
  int ScopesEntered = 0;
  int PasswordRequests = 0;
  int Warnings = 0;
  int CloseAfterSteps = -1;
  std::unique_ptr<std::string> PasswordAnswer;
  bool ClosingFlag = false;
  bool Alphabetic = false;
};

}  // namespace brivell::testing
