/*
 * Fakes the load context a 7-Zip source talks to, answering from fields a test sets and recording
 * the calls for later checks. AppendImage stores each entry in Book, the list that ImageCount,
 * ShowFirstPageEarly, Page and SortedPaths read, and it can raise the closing flag after
 * CloseAfterAppends entries. Password scopes only move ScopeDepth up and down, so a balanced load
 * leaves it at 0. OpenComic always answers 7, and sorting is never alphabetic.
 */
#pragma once
// A recording load context for the 7-Zip source tests.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/ImageArchive.h"
#include "sources/LoadContext.h"

namespace brivell::sevenzip::test {

class TFakeContext : public ILoadContext {
 public:
  void EnterPasswordScope() override { ++ScopeDepth; }
  void LeavePasswordScope() override { --ScopeDepth; }
  int AskPassword(std::string& Password) override {
    ++PasswordRequests;
    // No answer set means refusal: 1 is returned and Password is left as it was.
    if (!PasswordAnswer) return 1;
    Password = *PasswordAnswer;
    return 0;
  }
  int ProgressOverlay(const void*, bool Total, int64_t Value) override {
    if (Total)
      ProgressTotal = Value;
    else
      ProgressSteps.push_back(Value);
    return 0;
  }
  void ProcessMessages() override { ++MessagesProcessed; }
  bool Closing() const override { return ClosingFlag; }
  bool AlphabeticSort() const override { return false; }
  void AppendImage(std::unique_ptr<TImageArchive> Entry) override {
    AppendOrder.push_back(Entry->FIndexInArchive);
    Book.push_back(std::move(Entry));
    // With CloseAfterAppends 3 the flag rises as the third entry arrives; 0 leaves it off.
    if (CloseAfterAppends > 0 && int(Book.size()) >= CloseAfterAppends) ClosingFlag = true;
  }
  size_t ImageCount() const override { return Book.size(); }
  void ShowFirstPageEarly() override {
    // Needs a non-empty Book whose first entry is a TImageStream.
    auto* first = static_cast<TImageStream*>(Book.front().get());
    EarlyPageBytes.push_back(first->FStream.Size());
  }
  void RefreshPageInfo() override { ++PageInfoRefreshes; }
  int32_t OpenComic(const std::string&) override { return 7; }
  void ShowLoadingError(const std::string& FileName, bool Warning) override {
    Errors.push_back(FileName);
    Warnings += Warning ? 1 : 0;
  }

  // Book paths in book order.
  std::vector<std::string> SortedPaths() {
    // Sorts Book in place, so Page(i) afterwards indexes book order.
    SortBook(Book, false);
    std::vector<std::string> r;
    for (const auto& e : Book) r.push_back(e->FPath);
    return r;
  }
  TImageStream& Page(size_t i) { return static_cast<TImageStream&>(*Book[i]); }

  TImageList Book;
  std::vector<int32_t> AppendOrder;
  std::vector<int64_t> EarlyPageBytes;
  std::vector<std::string> Errors;
  std::vector<int64_t> ProgressSteps;
  int64_t ProgressTotal = -1;
  int MessagesProcessed = 0;
  int PageInfoRefreshes = 0;
  int ScopeDepth = 0;
  int PasswordRequests = 0;
  int Warnings = 0;
  int CloseAfterAppends = 0;
  std::optional<std::string> PasswordAnswer;
  bool ClosingFlag = false;
};

}  // namespace brivell::sevenzip::test
