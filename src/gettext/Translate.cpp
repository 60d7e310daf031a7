/*
 * Keeps the single active catalogue, as a shared pointer, together with its path behind a mutex in
 * a function-local static. LoadCatalogue drops the old catalogue, picks a file with FindCatalogue
 * and opens it. TranslateText copies the pointer under the lock and does the lookup outside it, so
 * a catalogue replaced in the meantime stays alive until that lookup ends.
 */
#include "gettext/Translate.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>

#include "gettext/MoFile.h"
#include "gettext/ProgramFolder.h"

namespace brivell {

namespace {

struct TActiveCatalogue {
  std::mutex Guard;  // LoadCatalogue runs at start-up; the guard only keeps readers safe
  std::shared_ptr<const TMoFile> File;
  std::string Path;
};

TActiveCatalogue& Active() {
  static TActiveCatalogue a;
  return a;
}

bool IsFile(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Activate(std::shared_ptr<const TMoFile> File, std::string Path) {
  auto& a = Active();
  std::lock_guard<std::mutex> lock(a.Guard);
  a.File = std::move(File);
  a.Path = std::move(Path);
}

bool TryOpen(const std::string& Path) {
  if (!IsFile(Path)) return false;
  // TMoFile's constructor may raise; Activate is then never reached, and the UnloadCatalogue in
  // LoadCatalogue has already left no catalogue active.
  Activate(std::make_shared<const TMoFile>(Path, 0, 0, true), Path);
  return true;
}

}  // namespace

std::vector<std::string> CatalogueFolders() {
  std::string program = ProgramFolder();
  return {program, program + "/../share/brivell"};
}

void LoadCatalogue(const TCountryInfo& Info) {
  LoadCatalogue(Info, CatalogueFolders());
}

std::string FindCatalogue(const TCountryInfo& Info, const std::vector<std::string>& Folders) {
  // With lang "fr" and country "BE", "fr_be.mo" is sought in each folder first; failing that, "fr"
  // maps to "fr_fr" and "fr_fr.mo" is sought.
  for (const auto& folder : Folders)
    if (IsFile(folder + "/" + Info.toString() + ".mo"))
      return folder + "/" + Info.toString() + ".mo";
  std::string code;
  // The lookup is exact, so a lang with capitals finds no row.
  if (!LookupLanguageName(Info.lang, code)) return {};
  for (const auto& folder : Folders)
    if (IsFile(folder + "/" + code + ".mo")) return folder + "/" + code + ".mo";
  return {};
}

void LoadCatalogue(const TCountryInfo& Info, const std::vector<std::string>& Folders) {
  UnloadCatalogue();
  const std::string path = FindCatalogue(Info, Folders);
  if (!path.empty()) TryOpen(path);
}

void StartLocalisation() {
  LanguageNames();  // built once, here rather than at first use
  LoadCatalogue(UserCountryInfo());
}

void UnloadCatalogue() {
  Activate(nullptr, std::string());
}

std::string ActiveCatalogue() {
  auto& a = Active();
  std::lock_guard<std::mutex> lock(a.Guard);
  return a.Path;
}

std::string TranslateText(std::string_view Text) {
  // The empty message id holds the catalogue's header, never a translation.
  if (Text.empty()) return std::string();
  std::shared_ptr<const TMoFile> file;
  {
    auto& a = Active();
    std::lock_guard<std::mutex> lock(a.Guard);
    file = a.File;
  }
  return file ? file->GetText(Text) : std::string(Text);
}

}  // namespace brivell
