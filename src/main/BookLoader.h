#pragma once
// TBookLoader: the window half of opening books. Every way in (command line, dropped files,
// "Load Files ...", "Open folder ...") goes to the load driver's AutoLoadArchives; what only
// a window can do for a load lives here: the file dialogs and their filter, the password
// dialog, the progress overlay, the error box. User-interface thread only.

#include <functional>
#include <string>

#include <vector>
#include "main/PictureDialog.h"

#include "brivellutils/Bitmap32.h"
#include "main/FeatureHosts.h"
#include "main/ReaderCore.h"

namespace brivell {

class TBookLoader {
 public:
  explicit TBookLoader(ILoaderHost& Host);

  // The ways in; errors of a whole load reach the error box, never the event loop.
  void AutoLoadArchives(const std::vector<std::string>& Archives, const TOnLoadingError& OnError);
  void LoadFilesExecute();
  void OpenFolderExecute();
  // Dropped files: the local paths in the order given; nothing else is acted on.
  void AcceptFiles(const std::vector<std::string>& Paths);
  // What the open dialog's preview pane uses of the window: the engine's preview loader,
  // acAutoColors, the animations, the catalogue.
  TGR32PictureDialog::TServices PictureServices();

  // The open dialog's filter, in the dialog syntax ("Description|patterns|...").
  const std::string& OpenDialogFilter() const { return FFilter; }
  void BuildOpenDialogFilter();
  const std::string& InitialFolder() const { return FInitialFolder; }
  void SetInitialFolder(const std::string& Folder) { FInitialFolder = Folder; }
  // The folder the open-file and open-folder dialogs start in: "lastopenfolder", read each
  // time a dialog opens, defaulting to the dialogs' current folder.
  std::string DialogFolder();

  // "Error when loading file %s", translated, for Path.
  std::string LoadErrorText(const std::string& Path) const;
  // The modal error box (a warning box when Warning).
  void ShowError(const std::string& Text, bool Warning = false);
  // The password dialog, pre-filled with Password; Password then holds the edit text, confirmed
  // or not. True when confirmed with OK.
  bool RunPasswordDialog(std::string& Password);
  // Progress overlay (layer 2): the caption, translated, at (3, 2) in opaque white, and showing the
  // bitmap at the bottom-left corner of the visible area.
  void DrawProgressText(TBitmap32& Bitmap, const std::string& Text);
  void ShowProgress(const TBitmap32& Bitmap);
  // The overlay bitmap changed: layer 2 takes its pixels, keeping its place and visibility.
  void UpdateProgress(const TBitmap32& Bitmap);
  void HideProgress();

  // Test hooks standing in for the modal parts (no modal loop offscreen).
  std::function<void(const std::string&)> OnErrorBox;
  std::function<std::vector<std::string>()> OnOpenFilesDialog;
  std::function<std::string()> OnOpenFolderDialog;

 private:
  ILoaderHost& F;
  std::string FFilter;
  std::string FInitialFolder;
};

}  // namespace brivell
