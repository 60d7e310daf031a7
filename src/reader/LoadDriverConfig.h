#pragma once
// The settings store (TConfig) as the load driver sees it: history rows through openComic
// and the "lastopenfolder" option.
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

}  // namespace brivell
