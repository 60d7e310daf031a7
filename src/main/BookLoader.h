#pragma once
// TBookLoader: the window half of opening books. Every way in (command line, dropped files,
// "Load Files ...", "Open folder ...") ends in AutoLoadArchives/LoadArchives, which replace
// the book through the load driver while the window stays alive. It is the driver's
// ILoadHost: password prompt and scopes, progress overlay, error box, message processing.
// User-interface thread only; re-entry through message processing is refused by IsIdle.

#include <string>
#include <vector>

#include "main/ReaderCore.h"

namespace brivell {

class TMainForm;

class TBookLoader : public ILoadHost {
 public:
  explicit TBookLoader(TMainForm& Form);

  void AutoLoadArchives(const std::vector<std::string>& Archives, const TOnLoadingError& OnError);
  void LoadArchives(const std::vector<std::string>& Archives, const TOnLoadingError& OnError);

  // Command handlers.
  void LoadFilesExecute();
  void OpenFolderExecute();

  // The open dialog's filter, in the dialog syntax ("Description|patterns|...").
  std::string OpenDialogFilter() const { return FFilter; }
  void BuildOpenDialogFilter();
  std::string InitialFolder() const { return FInitialFolder; }

  // "Error when loading file %s", translated, for Path.
  std::string LoadErrorText(const std::string& Path) const;

  // Dropped files: the paths in the order given.
  void AcceptFiles(const std::vector<std::string>& Paths);

  // ILoadHost.
  int AskPassword(std::string& Password) override;
  void EnterPasswordScope() override;
  void LeavePasswordScope() override;
  int ProgressOverlay(bool Total, int64_t Value) override;
  void ProcessMessages() override;
  void PageArrived(int Image) override;
  void ShowError(const std::string& Text) override;
  bool Closing() const override;

  // Shows the error box, or through this hook in tests (no modal box offscreen).
  std::function<void(const std::string&)> OnErrorBox;
  // Replaces the modal password prompt in tests: returns whether OK was pressed.
  std::function<bool()> OnPasswordPrompt;
  // Replaces the file dialogs in tests.
  std::function<std::vector<std::string>()> OnOpenFilesDialog;
  std::function<std::string()> OnOpenFolderDialog;

 private:
  void HideProgress();

  TMainForm& F;
  std::string FFilter;
  std::string FInitialFolder;
  int64_t FProgressTotal = 0;
};

// The folder part of a path: up to and including the last "/".
std::string FolderPart(const std::string& Path);

}  // namespace brivell
