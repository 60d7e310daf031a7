#pragma once
// The page slider panel docked at the bottom of the window: a track bar over the pages
// (tbSlider), the current page number (edSlider) and the ">>" button that goes to the number
// typed (sbSlider). In Japanese mode the first page is at the right end. User-interface
// thread only.

#include <QObject>

#include "main/FeatureHosts.h"

class QLineEdit;
class QSlider;
class QToolButton;
class QWidget;

namespace brivell {

class TPageSlider : public QObject {
 public:
  static constexpr int kHeight = 24;
  static constexpr int kEditWidth = 42;

  explicit TPageSlider(ISliderHost& Host);

  // The panel the window docks at its bottom edge; hidden until acSlider is checked.
  QWidget* Panel() { return FPanel; }
  bool PanelVisible() const;
  // acSlider: shows or hides the panel and sets it to the current page.
  void ShowPanel(bool Checked);
  // DisplayPage has shown the requested image Index: the track bar and the box follow it
  // while the panel is shown, the track bar's maximum following the book.
  void PageShown(int Index);

  QSlider& TrackBar() { return *FTrackBar; }
  QLineEdit& Edit() { return *FEdit; }
  QToolButton& GoButton() { return *FGo; }

 private:
  bool Japanese();
  void SetPosition(int Index);
  void TrackBarChanged(int Position);
  void GoClicked();

  ISliderHost& F;
  QWidget* FPanel = nullptr;
  QSlider* FTrackBar = nullptr;
  QLineEdit* FEdit = nullptr;
  QToolButton* FGo = nullptr;
  // The track bar is being set from the page shown: its change is not a request.
  bool FFollowing = false;
};

}  // namespace brivell
