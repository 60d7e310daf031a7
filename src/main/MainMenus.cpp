/*
 * Builds the reader window's top band from a fixed tree of entries and keeps the context menu as a
 * copy of the menu bar. The tree mixes commands, separators and headings. A recursive lambda turns
 * headings into submenus and commands into the command table's shared QActions. Headings given a
 * slot store their menu pointer there, so the history menus can fill them later. Headings are
 * translated by walking the built menus. UpdateContextMenu rebuilds the context menu by copying
 * each submenu and sharing, not cloning, the command actions.
 */
#include "main/MainMenus.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <initializer_list>
#include <variant>

#include "main/Icons.h"

namespace brivell {

namespace {

using enum TCommandId;

// One entry of a menu: a command, a separator, or a heading with sub-entries.
struct TEntry {
  // Count marks an entry that is not a command.
  TCommandId Id = TCommandId::Count;
  const char* Heading = nullptr;
  std::vector<TEntry> Items;
  bool Separator = false;
  QMenu** Slot = nullptr;  // run-time submenus remember their menu here
};

// Shorthands for the tree below: a command, a separator, and a heading whose Slot, when given,
// receives the submenu built for it.
TEntry C(TCommandId Id) {
  return {Id, nullptr, {}, false, nullptr};
}
TEntry Sep() {
  return {TCommandId::Count, nullptr, {}, true, nullptr};
}
TEntry H(const char* Caption, std::vector<TEntry> Items, QMenu** Slot = nullptr) {
  return {TCommandId::Count, Caption, std::move(Items), false, Slot};
}

}  // namespace

TMainMenus::TMainMenus(IMenusHost& Host) : F(Host) {}

QWidget* TMainMenus::BuildBand() {
  FBand = new QWidget(&F.Window());
  FBand->setObjectName("TopBand");
  FBand->setFixedHeight(27);
  auto* layout = new QHBoxLayout(FBand);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FMenuBar = new QMenuBar(FBand);
  // The menu bar stays inside the band rather than moving to the platform's global menu bar, so it
  // shares one row with the toolbar.
  FMenuBar->setNativeMenuBar(false);
  FToolBar = new QToolBar(FBand);
  FToolBar->setIconSize(QSize(16, 16));
  FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  FToolBar->setStyleSheet("QToolBar { border: 0px; }");
  layout->addWidget(FMenuBar, 1);
  layout->addWidget(FToolBar, 0, Qt::AlignRight);

  // Captions carry & mnemonics, which TranslateHeadings strips before lookup. The four headings
  // with empty item lists are filled at run time through their slots.
  const std::vector<TEntry> tree = {
      H("&File",
        {C(acLoadFiles), C(acResumeLast), H("&Open recent", {}, &FOpenRecent),
         H("Re&sume recent", {}, &FResumeRecent), C(acNextVolume), C(acPreviousVolume),
         C(acOpenFolder), Sep(), C(acSaveToFile), C(acSaveToClipboard), C(acPrint),
         C(acPrinterSetup), Sep(), C(acFullscreen), C(acFullDesktop), C(acMinimize), C(acExit)}),
      H("&Read",
        {C(acFirstPage), C(acLastPage), C(acNextPage), C(acPreviousPage), Sep(), C(actScrollUp),
         C(actScrollDown), C(actScrollLeft), C(actScrollRight), Sep(),
         H("&Bookmarks", {C(actAddBookmark), H("&Goto", {}, &FGoto), H("&Delete", {}, &FDelete)}),
         C(acThumbSlider), C(acSlider), C(acAutoSlide)}),
      H("&Options",
        {H("&Double page",
           {C(acDoublePage), C(acCover), C(acShadow), C(actForwardOnePage), C(acSplit)}),
         H("&Zoom", {C(acZoomIn), C(acZoomOut), C(acZoom100), C(acZoom125), C(acZoom150),
                     C(acZoom200), C(acZoom400)}),
         H("&Rotate", {C(acRoThisLeft), C(acRoThisRight), C(acRotateReset)}),
         H("R&otate all", {C(actRotateAllLeft), C(actRotateAllRight), C(actRotateAllReset)}),
         H("R&esize algorithme",
           {C(acResNearest), C(acResDraft), C(acResLinear), C(acResKernLanczos)}),
         H("&Fit portrait", {C(acFitPUH), C(acFitPUW), C(acFitPOH), C(acFitPOW)}),
         H("F&it landscape", {C(acFitLUH), C(acFitLUW), C(acFitLOH), C(acFitLOW)}), C(acFitAll),
         C(acAutoColors), C(acJapaneseMode), C(acMagnifier), C(acScrollBars), C(acShowToolbar),
         C(acConfig), C(acClearHistory), C(acLeapMotion)}),
      H("&Help", {C(acWebSite), C(acCheckUpdate), C(acAbout)}),
  };

  // A std::function so the lambda can call itself for nested headings. It captures the tree by
  // reference and is only used while BuildBand runs.
  std::function<void(QMenu*, const std::vector<TEntry>&)> fill =
      [&](QMenu* menu, const std::vector<TEntry>& items) {
        for (const TEntry& e : items) {
          if (e.Separator) {
            menu->addSeparator();
          } else if (e.Heading) {
            QMenu* sub = menu->addMenu(QString::fromUtf8(e.Heading));
            if (e.Slot) *e.Slot = sub;
            fill(sub, e.Items);
          } else {
            // The menu entry and any toolbar button use the same command action, so its enabled
            // state, check mark and shortcut are the same in both.
            menu->addAction(F.Command(e.Id).Action);
          }
        }
      };
  for (const TEntry& top : tree) {
    QMenu* menu = FMenuBar->addMenu(QString::fromUtf8(top.Heading));
    fill(menu, top.Items);
  }

  auto add = [&](TCommandId id) { FToolBar->addAction(F.Command(id).Action); };
  // A split button: clicking runs the command itself, and the arrow opens a menu of related
  // commands, e.g. acFitAll with the four acFit variants.
  auto dropDown = [&](TCommandId id, std::initializer_list<TCommandId> items) {
    auto* menu = new QMenu(FToolBar);
    for (TCommandId i : items) menu->addAction(F.Command(i).Action);
    auto* button = new QToolButton(FToolBar);
    button->setDefaultAction(F.Command(id).Action);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    FToolBar->addWidget(button);
  };
  add(acLoadFiles);
  add(acResumeLast);
  add(acThumbSlider);
  FToolBar->addSeparator();
  add(acFirstPage);
  add(acPreviousPage);
  add(acNextPage);
  add(acLastPage);
  FToolBar->addSeparator();
  add(acFullscreen);
  dropDown(acFitAll, {acFitC, acFitB, acFitD, acFitA});
  dropDown(acDoublePage, {acShadow, acCover, actForwardOnePage, acSplit});
  add(acJapaneseMode);
  add(acAutoColors);

  // The context menu starts empty; UpdateContextMenu fills it from the menu bar.
  FContext = new QMenu(&F.Window());
  return FBand;
}

void TMainMenus::TranslateHeadings() {
  std::function<void(QMenu*)> visit = [&](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      QMenu* sub = a->menu();
      if (!sub) continue;  // an entry with a command
      // The caption with every & removed is the catalogue key, e.g. "&Open recent" looks up "Open
      // recent". The translation replaces the caption without a mnemonic.
      a->setText(QString::fromStdString(F.Tr(a->text().remove('&').toStdString())));
      visit(sub);
    }
  };
  // Top-level entries are headings too and are translated the same way before their submenus.
  for (QAction* a : FMenuBar->actions()) {
    if (QMenu* sub = a->menu()) {
      a->setText(QString::fromStdString(F.Tr(a->text().remove('&').toStdString())));
      visit(sub);
    }
  }
}

void TMainMenus::CopyMenu(QMenu* Source, QMenu* Target) {
  for (QAction* a : Source->actions()) {
    if (a->isSeparator()) {
      Target->addSeparator();
    } else if (QMenu* sub = a->menu()) {
      // Each heading becomes a new menu owned by the target, so copies have their own submenus
      // while command entries stay shared.
      QMenu* copy = Target->addMenu(a->icon(), a->text());
      CopyMenu(sub, copy);
    } else {
      // Entries with a command share its action, so they carry its tag and state.
      Target->addAction(a);
    }
  }
}

void TMainMenus::UpdateContextMenu() {
  // The submenus from the last copy are direct children of FContext, and clear() does not delete
  // them. They are collected first and deleted after, and nested copies go with their parent
  // menus.
  const auto old = FContext->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
  FContext->clear();
  qDeleteAll(old);
  for (QAction* a : FMenuBar->actions())
    if (QMenu* sub = a->menu()) CopyMenu(sub, FContext->addMenu(a->icon(), a->text()));
}

void TMainMenus::PopupAt(QPoint GlobalPos) {
  FContext->popup(GlobalPos);
}

}  // namespace brivell
