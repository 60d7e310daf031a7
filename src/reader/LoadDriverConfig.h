#pragma once
// The settings store (TConfig) as the load driver sees it: history rows through openComic,
// the "lastopenfolder" option, and the loading options read into the driver.
//
// User-interface thread only, like the store itself.

#include "config/Config.h"
#include "reader/LoadDriver.h"

namespace brivell {

class TConfigLoadSettings : public ILoadSettings {
 public:
  explicit TConfigLoadSettings(TConfig& Config) : FConfig(Config) {}
  TComicRow OpenComic(const std::string& Path) override;
  void SetLastOpenFolder(const std::string& Folder) override;

 private:
  TConfig& FConfig;
};

// Reads "folderrecursion", "searchforarchives", "alphabeticsort", "autoresume" and
// "autoloadnextfile" into the driver, under one lock.
void ReadLoadOptions(TConfig& Config, TLoadDriver& Driver);

}  // namespace brivell
