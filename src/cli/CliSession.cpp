/*
 * Runs brivell-cli commands without a display. TCliSession builds the settings store, then a
 * TCliWindow, then the reader wired to that window. The window holds a reference to the session's
 * FDriverRef, which is only filled once the reader exists. ShowLoadingError sets AnyFailed, which
 * Load clears before each load and reads back as its result. Close only acts after a Load. The
 * free helpers escape text for tab-separated output, parse whole numbers and pick the page a page
 * command works on.
 */
#include "cli/CliSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "base/Format.h"
#include "sources/PageMemory.h"

namespace brivell::cli {

void TCliWindow::DisplayPage(int32_t Index, bool) {
  // A negative index, or one at or past the book's count, is ignored, as is any call made while
  // FDriver is still null.
  if (FDriver && Index >= 0 && size_t(Index) < FDriver->Book().Count())
    FDriver->Book().SetCurrentImage(Index);
}

void TCliWindow::StoreReadingPosition() {
  if (FHistory) FHistory->SavePosition();
}

void TCliWindow::ShowLoadingError(const std::string& FileName, bool) {
  // Load clears this flag before each load and returns its negation, so any single failed path
  // makes Load false.
  AnyFailed = true;
  std::cerr << FormatText(kErrorWhenLoadingFile, FileName) << std::endl;
}

bool TCliWindow::RunPasswordDialog(std::string& Password) {
  // Without --password, every password request is refused.
  if (!FOptions.Password) return false;
  Password = *FOptions.Password;
  return true;
}

TCliSession::TCliSession(TCliOptions Options) : FOptions(std::move(Options)) {
  TConfigSetup setup;
  setup.DatabaseFolder = FOptions.DatabaseFolder;
  setup.LoadLanguage = false;  // scripts read the untranslated texts
  FConfig = std::make_unique<TConfig>(setup);
  FWindow = std::make_unique<TCliWindow>(FOptions, FDriverRef);
  // One worker: the commands prepare what they show themselves.
  FReader = std::make_unique<TReader>(*FConfig, *FWindow, 1);
  // FDriverRef is null while TReader is constructed, so DisplayPage calls made during construction
  // do nothing.
  FDriverRef = &FReader->Driver();
  FWindow->SetHistory(FReader->History());
  // Options that cannot be read keep their defaults, as in the window.
  for (const std::string& e : FReader->LoadSettings()) std::cerr << "brivell-cli: " << e << '\n';
  // This runs after LoadSettings, so --memory-budget overrides the stored budget for this session.
  if (FOptions.MemoryBudget) {
    TReaderOptions options = FReader->Options();
    options.Loading.FMemoryBudget = *FOptions.MemoryBudget;
    FReader->ApplyOptions(options);
  }
}

bool TCliSession::Load(const std::vector<std::string>& Paths) {
  FWindow->AnyFailed = false;
  // This is set before loading, so Close still writes the history when every path failed.
  FLoaded = true;
  FReader->Driver().AutoLoadArchives(Paths);
  // Pages past the memory budget that could not go to the page file stayed in memory.
  if (const std::string e = TakePageMemoryError(); !e.empty())
    std::cerr << "brivell-cli: " << e << '\n';
  return !FWindow->AnyFailed;
}

void TCliSession::Close() {
  if (!FLoaded) return;  // a command that only reads or edits the store leaves it as it is
  FLoaded = false;
  FReader->History().Close(FReader->Options().Loading.FAutoClearHistory);
}

std::string EscapeField(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (const char c : Text) {
    const auto u = static_cast<unsigned char>(c);
    // Control bytes, for example tab (0x09), become "\x09" so they cannot split a field. Bytes
    // from 0x80 up pass through unchanged.
    if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool ParseWhole(const std::string& Text, int64_t Max, int64_t& Value) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(Text.c_str(), &end, 10);
  // Rejects empty text, trailing characters, values strtoll cannot hold, negatives and values
  // above Max. For example, "12" with Max 10 and "3x" both fail.
  if (Text.empty() || *end != '\0' || errno == ERANGE || v < 0 || v > Max) return false;
  Value = v;
  return true;
}

int ChoosePage(TCliSession& Session, int64_t& Page) {
  const TBook& book = Session.Reader().Book();
  if (book.Empty()) {
    std::cerr << "brivell-cli: no pages\n";
    return 1;
  }
  // A negative Page means none was given. CurrentImage may be below 0, so it is raised to 0.
  if (Page < 0) Page = std::max(book.CurrentImage(), 0);
  // With 5 pages, Page 5 is reported as out of range and returns 2.
  if (Page >= int64_t(book.Count())) {
    std::cerr << "brivell-cli: page " << Page << " out of range (" << book.Count() << " pages)\n";
    return 2;
  }
  return 0;
}

}  // namespace brivell::cli
