#pragma once
// A load window for tests that does nothing: fakes derive from it and override what they
// record. Production implementations of ILoadWindow override every method themselves.

#include <string>

#include "reader/LoadDriver.h"

namespace brivell::test {

class TQuietLoadWindow : public ILoadWindow {
 public:
  void BringToFront() override {}
  void SetBookRightToLeft(bool) override {}
  bool IsIdle() override { return true; }
  void StoreReadingPosition() override {}
  void ClearPages() override {}
  void DropPreparedBitmaps() override {}
  void ProcessMessages() override {}
  void RecalcPages() override {}
  void DisplayPage(int32_t, bool) override {}
  void GenerateThumbnails() override {}
  void EnablePageNumberTimer() override {}
  void RebuildRecentMenus() override {}
  void PostCacheRefresh() override {}
  void RefreshCaption() override {}
  void RefreshPageInfo() override {}
  void SetOpenDialogFolder(const std::string&) override {}
  void ShowFirstPageEarly() override {}
  void ShowLoadingError(const std::string&, bool) override {}
  bool RunPasswordDialog(std::string&) override { return false; }
  void DrawProgressText(TBitmap32&, const std::string&) override {}
  void ShowProgress(TBitmap32&) override {}
  void UpdateProgress(TBitmap32&) override {}
  void HideProgress() override {}
};

}  // namespace brivell::test
