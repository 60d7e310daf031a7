// Execute and update rules of the command table, bound to the window's feature classes.

#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <utility>

#include "config/Config.h"
#include "main/AboutDlg.h"
#include "main/BookLoader.h"
#include "main/ConfigDlg.h"
#include "main/HistoryMenus.h"
#include "main/ImageViewer.h"
#include "main/LeapMotion.h"
#include "main/MainForm.h"
#include "main/MainMenus.h"
#include "main/Navigator.h"
#include "main/PageExport.h"
#include "main/PageSlider.h"
#include "main/Pointer.h"
#include "main/ProductInfo.h"
#include "main/SpreadDisplay.h"
#include "main/ThumbStrip.h"
#include "main/UpdateCheck.h"
#include "main/WindowModes.h"

namespace brivell {

using enum TCommandId;

namespace {

// Update rule for commands that are enabled in every state.
void Always(TCommand& C) {
  C.Enabled = true;
}

}  // namespace

// Gives each command its update and execute rules; calling on() again for the same id would
// replace the pair. The rules hold nav by reference to *FNavigator, so that object must outlive
// them.
void TMainForm::BindHandlers() {
  TNavigator& nav = *FNavigator;
  auto cmd = [this](TCommandId Id) -> TCommand& { return FCommands[Id]; };
  auto on = [&](TCommandId Id, std::function<void(TCommand&)> Update,
                std::function<void(TCommand&)> Execute) {
    cmd(Id).OnUpdate = std::move(Update);
    cmd(Id).OnExecute = std::move(Execute);
  };
  // Shared update rules: idle needs IsIdle(), hasImage a current image index of 0 or more,
  // hasPages at least one spread.
  auto idle = [this](TCommand& C) { C.Enabled = IsIdle(); };
  auto hasImage = [this](TCommand& C) { C.Enabled = Book().CurrentImage() >= 0; };
  auto hasPages = [this](TCommand& C) { C.Enabled = Book().SpreadCount() > 0; };
  auto nothing = [](TCommand&) {};
  // The spread layout from checked states, in the order double page, cover, forward one page,
  // Japanese mode.
  auto layout = [this]() -> TSpreadLayout {
    return {FCommands[acDoublePage].Checked, FCommands[acCover].Checked,
            FCommands[actForwardOnePage].Checked, FCommands[acJapaneseMode].Checked};
  };
  // Pushes the command states and the configured shadow colour to the book; callers run it before
  // dropping prepared bitmaps.
  auto prepare = [this]() {
    Book().SetPrepareOptions(FCommands[acAutoColors].Checked, FCommands[acShadow].Checked,
                             FOptions.Pipeline.FShadowColor, FCommands[acJapaneseMode].Checked);
  };
  auto regroup = [this, &nav, layout]() {
    // Regrouping is skipped while the driver is loading; otherwise pages are regrouped with the
    // current layout and the current image shown again.
    if (Driver().Loading()) return;
    Book().RecalcPages(layout());
    nav.DisplayPage(Book().CurrentImage(), true);
  };
  // save(Key) returns an execute rule storing the checked state under Key; Key is held by
  // reference, so it must outlive the rule.
  auto save = [this](const TOption<bool>& Key) {
    return [this, &Key](TCommand& C) { Settings().setOption(Key, C.Checked); };
  };

  // File.
  on(acLoadFiles, idle, [this](TCommand&) { FLoader->LoadFilesExecute(); });
  on(
      acResumeLast, [this](TCommand& C) { C.Enabled = IsIdle() && FHistoryMenus->HasRecent(); },
      [this](TCommand&) { FHistoryMenus->ResumeLast(); });
  auto volume = [this](TCommand& C) {
    // Volume neighbours need a current image, an idle window and the driver's consent; +1 and -1
    // pick the direction.
    C.Enabled = Book().CurrentImage() != -1 && IsIdle() && Driver().NeighbourEnabled();
  };
  on(acNextVolume, volume, [this](TCommand&) { Driver().LoadNeighbourFile(+1); });
  on(acPreviousVolume, volume, [this](TCommand&) { Driver().LoadNeighbourFile(-1); });
  on(acOpenFolder, idle, [this](TCommand&) { FLoader->OpenFolderExecute(); });
  on(acSaveToFile, hasImage, [this](TCommand&) { FExport->SaveToFileExecute(); });
  on(acSaveToClipboard, hasImage, [this](TCommand&) { FExport->SaveToClipboardExecute(); });
  on(acPrint, hasPages, [this](TCommand&) { FExport->PrintExecute(); });
  on(acPrinterSetup, Always, [this](TCommand&) { FExport->PrinterSetupExecute(); });
  on(acFullscreen, Always, [this](TCommand& C) { FModes->FullScreenExecute(C); });
  on(acFullDesktop, Always, [this](TCommand& C) { FModes->FullDesktopExecute(C); });
  on(acMinimize, Always, [this](TCommand&) { showMinimized(); });
  on(acExit, Always, [this](TCommand&) { close(); });

  // Read: the page commands keep their on-screen direction in Japanese mode.
  auto jp = [this]() { return FCommands[acJapaneseMode].Checked; };
  // In Japanese mode the first page is the last image: with 10 images acFirstPage shows index 9
  // and acLastPage index 0. The update rules swap CanStart and CanEnd to match.
  on(
      acFirstPage, [&nav, jp](TCommand& C) { C.Enabled = jp() ? nav.CanEnd() : nav.CanStart(); },
      [this, &nav, jp](TCommand&) {
        // With no images there is no page to show; ImageCount() - 1 would be -1.
        if (Book().ImageCount() == 0) return;
        nav.DisplayPage(jp() ? Book().ImageCount() - 1 : 0, true);
      });
  on(
      acLastPage, [&nav, jp](TCommand& C) { C.Enabled = jp() ? nav.CanStart() : nav.CanEnd(); },
      [this, &nav, jp](TCommand&) {
        if (Book().ImageCount() == 0) return;
        nav.DisplayPage(jp() ? 0 : Book().ImageCount() - 1, true);
      });
  // Next and previous swap spread directions in Japanese mode, and their enabled state follows the
  // direction actually taken.
  on(
      acNextPage,
      [&nav, jp](TCommand& C) { C.Enabled = jp() ? nav.CanBackward() : nav.CanForward(); },
      [&nav, jp](TCommand&) { jp() ? nav.PreviousSpread() : nav.NextSpread(); });
  on(
      acPreviousPage,
      [&nav, jp](TCommand& C) { C.Enabled = jp() ? nav.CanForward() : nav.CanBackward(); },
      [&nav, jp](TCommand&) { jp() ? nav.NextSpread() : nav.PreviousSpread(); });
  on(actScrollUp, hasPages, [&nav](TCommand&) { nav.ScrollUpStep(); });
  on(actScrollDown, hasPages, [&nav](TCommand&) { nav.ScrollDownStep(); });
  on(actScrollLeft, hasPages, [&nav](TCommand&) { nav.ScrollLeftStep(); });
  on(actScrollRight, hasPages, [&nav](TCommand&) { nav.ScrollRightStep(); });
  auto strip = [this](TCommand& C) {
    // The strip and slider stay disabled while loading or while thumbnails are being generated.
    C.Enabled = Book().SpreadCount() > 0 && !Driver().Loading() && !FGeneratingThumbnails;
  };
  on(acThumbSlider, strip, [this](TCommand& C) { FThumbs->ShowStrip(C.Checked); });
  on(acSlider, strip, [this](TCommand& C) { FSlider->ShowPanel(C.Checked); });
  on(acAutoSlide, Always, nothing);
  on(actAddBookmark, Always, [this](TCommand&) { FHistoryMenus->AddBookmark(); });

  // Options.
  on(acFitAll, Always, [this, &nav](TCommand& C) {
    // Fit options go to the book, prepared bitmaps are dropped and the spread redisplayed before
    // the choice is saved.
    Book().SetFitOptions(FOptions.Pipeline.FFit, C.Checked);
    Book().DropPreparedBitmaps(true);
    nav.Redisplay();
    Settings().setOption(opt::fitall, C.Checked);
  });
  on(acAutoColors, Always, [this, &nav, prepare](TCommand& C) {
    prepare();
    // Without a current image nothing is redisplayed, but the options and setting still change.
    if (Book().CurrentImage() >= 0) {
      Book().DropPreparedBitmaps(false);
      nav.Redisplay();
    }
    Settings().setOption(opt::autocolor, C.Checked);
  });
  on(acJapaneseMode, Always, [this, &nav, prepare](TCommand& C) {
    prepare();
    Book().DropPreparedBitmaps(false);
    // Unlike acAutoColors, this runs with no current image too, passing CurrentImage() to
    // DisplayPage as is.
    nav.DisplayPage(Book().CurrentImage(), true);
    Settings().setOption(opt::japanesemode, C.Checked);
  });
  on(acMagnifier, hasImage, [this](TCommand& C) { FPointer->SetMagnifier(C.Checked); });
  on(
      acScrollBars, [this](TCommand& C) { FModes->ScrollBarsUpdate(C); },
      [this](TCommand& C) { FModes->ScrollBarsExecute(C); });
  on(
      acShowToolbar, [this](TCommand& C) { FModes->ShowToolbarUpdate(C); },
      [this](TCommand& C) { FModes->ShowToolbarExecute(C); });
  on(acConfig, Always, [this, &nav](TCommand&) {
    // Closed with "Close" or "Reset": the changed display options show on the current spread.
    if (TConfigDlg::Execute(*this) && Book().CurrentImage() >= 0)
      nav.DisplayPage(Book().CurrentImage(), true);
  });
  on(acClearHistory, Always, [this](TCommand&) { FHistoryMenus->ClearHistory(); });
  on(acLeapMotion, Always, [this, save](TCommand& C) {
    // The setting is stored before tracking starts or stops.
    save(opt::leapmotion)(C);
    if (C.Checked)
      FLeapMotion->StartTracking();
    else
      FLeapMotion->StopTracking();
  });

  // Double page.
  auto dbl = [this](TCommand& C) { C.Enabled = FCommands[acDoublePage].Checked; };
  // Double page, cover and forward one page regroup (skipped during a load) and then save. Cover
  // and forward one page are enabled only while double page is checked.
  on(acDoublePage, Always, [regroup, save](TCommand& C) {
    regroup();
    save(opt::dblpage)(C);
  });
  on(acCover, dbl, [regroup, save](TCommand& C) {
    regroup();
    save(opt::cover)(C);
  });
  on(actForwardOnePage, dbl, [regroup, save](TCommand& C) {
    regroup();
    save(opt::forwardonepage)(C);
  });
  on(acShadow, dbl, [this, &nav, prepare, save](TCommand& C) {
    prepare();
    Book().DropPreparedBitmaps(false);
    nav.DisplayPage(Book().CurrentImage(), true);
    save(opt::shadow2pages)(C);
  });
  on(
      acSplit,
      [this, &nav](TCommand& C) {
        // Disabled and unchecked unless double page is on and a page is current. A spread with a
        // second image can be split; a lone image not merged right counts as alone, shows checked
        // and can be merged.
        C.Enabled = false;
        C.Checked = false;
        if (!FCommands[acDoublePage].Checked || !nav.HasCurrentPage()) return;
        const TSpreadRef sp = Book().Spread(nav.CurrentSpread());
        const bool alone = sp.img2 < 0 && !Book().MergeRight(sp.img1);
        C.Enabled = sp.img2 >= 0 || alone;
        C.Checked = alone;
      },
      [this, &nav, layout](TCommand&) {
        const TSpreadRef sp = Book().Spread(nav.CurrentSpread());
        // Two images: clear img1's merge flag. One image not merged: set it. One image already
        // merged: nothing changes and there is no regroup.
        if (sp.img2 >= 0)
          Book().SetMergeRight(sp.img1, false);
        else if (!Book().MergeRight(sp.img1))
          Book().SetMergeRight(sp.img1, true);
        else
          return;
        Book().RecalcPages(layout());
        nav.DisplayPage(Book().CurrentImage(), true);
      });

  // Zoom.
  on(acZoomIn, hasImage, [&nav](TCommand&) { nav.ZoomIn(); });
  on(acZoomOut, hasImage, [&nav](TCommand&) { nav.ZoomOut(); });
  for (TCommandId id : {acZoom100, acZoom125, acZoom150, acZoom200, acZoom400})
    on(id, hasImage, [&nav](TCommand& C) { nav.ZoomTo(C.Tag / 100.0); });

  // Rotation.
  auto rotated = [this, &nav, layout]() {
    Book().RecalcPages(layout());
    nav.DisplayPage(Book().CurrentImage(), true);
  };
  for (TCommandId id : {acRoThisLeft, acRoThisRight})
    on(id, hasImage, [this, rotated](TCommand& C) {
      if (Book().CurrentImage() < 0) return;
      // The tag goes to RotateImage for the current image, then rotated regroups and redisplays.
      Book().RotateImage(Book().CurrentImage(), C.Tag);
      rotated();
    });
  for (TCommandId id : {acRotateReset, actRotateAllLeft, actRotateAllRight, actRotateAllReset})
    on(id, hasImage, [this, rotated](TCommand& C) {
      // The all-pages commands, acRotateReset included, pass their tag to RotateAll.
      Book().RotateAll(C.Tag);
      rotated();
    });

  // Fit rules: the tag is the bit of the fit-option set.
  for (TCommandId id :
       {acFitPUH, acFitPUW, acFitPOH, acFitPOW, acFitLUH, acFitLUW, acFitLOH, acFitLOW})
    on(
        id,
        [this](TCommand& C) {
          // Checked when bit Tag of FFit is set: with FFit 0b101, tags 0 and 2 are checked. All
          // are disabled while acFitAll is checked.
          C.Checked = (FOptions.Pipeline.FFit >> C.Tag) & 1;
          C.Enabled = !FCommands[acFitAll].Checked;
        },
        [this, &nav](TCommand& C) {
          // Only bits 0 to 7 fit the uint8_t the setting is stored as. A checked command clears
          // its bit, an unchecked one sets it.
          if (C.Tag > 7) return;
          if (C.Checked)
            FOptions.Pipeline.FFit &= ~(1 << C.Tag);
          else
            FOptions.Pipeline.FFit |= 1 << C.Tag;
          Settings().setOption(opt::fit, uint8_t(FOptions.Pipeline.FFit));
          Book().SetFitOptions(FOptions.Pipeline.FFit, FCommands[acFitAll].Checked);
          Book().DropPreparedBitmaps(true);
          nav.Redisplay();
        });
  struct TForward {
    TCommandId Id, Portrait, Landscape;
  };
  // acFitA to acFitD forward to a portrait or a landscape fit command.
  static constexpr TForward kForward[] = {{acFitA, acFitPUH, acFitLUH},
                                          {acFitB, acFitPUW, acFitLUW},
                                          {acFitC, acFitPOW, acFitLOW},
                                          {acFitD, acFitPOH, acFitLOH}};
  for (const TForward& f : kForward) {
    auto target = [this, f]() -> TCommand& {
      const TBitmap32& b = std::as_const(*FView).Bitmap();
      // Chosen by the view bitmap's shape: taller than wide is portrait, and a square bitmap
      // counts as landscape.
      return FCommands[b.Height() > b.Width() ? f.Portrait : f.Landscape];
    };
    on(
        f.Id,
        [this, target](TCommand& C) {
          C.Enabled = !FCommands[acFitAll].Checked && Book().CurrentImage() >= 0;
          TCommand& t = target();
          // The target's update runs first so the forwarder mirrors its current checked state.
          t.Update();
          C.Checked = t.Checked;
        },
        [target](TCommand&) { target().Execute(); });
  }

  // Resampling: the tag selects the resampler. Nothing prepared is dropped: frames keep the
  // resampler they were made with, and frames made from now on get the new one.
  for (int i = int(acResNearest); i <= int(acResKernHermite); ++i)
    on(
        TCommandId(i), [this](TCommand& C) { C.Checked = FOptions.Pipeline.FFilter == C.Tag; },
        [this, &nav](TCommand& C) {
          // Choosing the resampler already in use does nothing. The loop relies on the ids from
          // acResNearest to acResKernHermite being contiguous.
          if (C.Checked) return;
          Book().SetRessampler(C.Tag);
          FOptions.Pipeline.FFilter = C.Tag;
          nav.Redisplay();
          Settings().setOption(opt::filter, int32_t(C.Tag));
        });

  // Help: the web site, the update check (Yes to its question runs acWebSite) and About.
  FUpdateCheck->OnVisitWebSite = [this]() { FCommands[acWebSite].Execute(); };
  // Runs from the menu and from the update check's OnVisitWebSite hook.
  on(acWebSite, Always, [this](TCommand&) { FUpdateCheck->WebSiteExecute(); });
  on(acCheckUpdate, Always, [this](TCommand&) { FUpdateCheck->CheckUpdateCommand(); });
  on(acAbout, Always, [this](TCommand&) {
    // The box translates through the form's Tr and shows the product contact address.
    TAboutDlg::Execute(
        this, [this](const std::string& T) { return Tr(T); }, ProductContactAddress());
  });
}

}  // namespace brivell
