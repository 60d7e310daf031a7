/*
 * A tabbed settings dialog with Keyboard, Magnifier and Other pages over the host's settings
 * store. Each control registers a reader in FReaders that shows its current value, and a change
 * handler that writes the store and, for most options, hands an edited copy of the window's
 * options back to the host at once. ReadConf runs all readers with FReadingConf set, and Changed
 * ignores the change signals this causes, so showing a value never writes it back. Store errors go
 * to F.ShowError. Reset clears the store, gives the commands their built-in shortcuts again,
 * reloads the settings and closes the dialog.
 */
#include "main/ConfigDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>

#include "base/ScopeGuard.h"
#include "config/Config.h"
#include "gettext/CountryInfo.h"
#include "gettext/MoFile.h"
#include "gettext/Translate.h"
#include "main/PasswordDlg.h"
#include "main/ShortcutEditor.h"

namespace brivell {

// Hook run once the dialog is shown, after the show event has been handled.
std::function<void(TConfigDlg&)> TConfigDlg::OnShown;

namespace {

// TColor packs red in the low byte, green in the next and blue in the third: 0x0000FF gives red
// 255, green 0, blue 0.
QColor ToQColor(TColor C) {
  const auto v = static_cast<uint32_t>(C);
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The reverse packing of ToQColor; the alpha channel is dropped.
TColor FromQColor(const QColor& C) {
  return TColor(uint32_t(C.red()) | uint32_t(C.green()) << 8 | uint32_t(C.blue()) << 16);
}

void PaintSwatch(QPushButton* Swatch, TColor C) {
  // The colour is kept as a dynamic property so that ColorClick can read the current value back
  // from the button.
  Swatch->setProperty("color", QVariant::fromValue(static_cast<uint32_t>(C)));
  Swatch->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; border: 1px solid palette(mid); }")
          .arg(ToQColor(C).name()));
}

// A whole number typed into an edit: optional sign, digits, nothing else (spaces around it
// are allowed). Nothing for any other text.
std::optional<int64_t> WholeNumber(const QString& Text) {
  // Texts longer than 18 characters are rejected, which keeps every accepted value within int64_t.
  // Examples: " 42 " gives 42, "4 2" and "12a" fail the end check, and "+" alone leaves from_chars
  // nothing to parse and fails.
  const std::string s = Text.trimmed().toStdString();
  if (s.empty() || s.size() > 18) return std::nullopt;
  // from_chars does not accept a leading '+', so it is skipped here.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

TConfigDlg::TConfigDlg(IConfigHost& Host, QWidget* Parent) : QDialog(Parent), F(Host) {
  setObjectName("ConfigDlg");
  setWindowTitle("Configure");
  // ColorClick asks through this member; a cancelled colour dialog returns an invalid colour,
  // which becomes nullopt.
  ChooseColor = [this](const QColor& Initial) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(Initial, this);
    if (!c.isValid()) return std::nullopt;
    return c;
  };

  FPages = new QTabWidget(this);
  FPages->setObjectName("PageControl1");
  FKeyboard = new TShortcutEditor(F, FPages);
  FPages->addTab(FKeyboard, "Keyboard");
  FPages->addTab(BuildMagnifierPage(), "Magnifier");
  FPages->addTab(BuildOtherPage(), "Other");

  FClose = new QPushButton("Close", this);
  FClose->setObjectName("btnClose");
  // Only Close is the default button, so Enter closes the dialog and never triggers Reset.
  FClose->setDefault(true);
  FClose->setAutoDefault(true);
  FReset = new QPushButton("Reset", this);
  FReset->setObjectName("btnReset");
  FReset->setAutoDefault(false);
  connect(FClose, &QPushButton::clicked, this, [this]() { accept(); });
  connect(FReset, &QPushButton::clicked, this, [this]() { ResetClick(); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FReset);
  buttons->addStretch(1);
  buttons->addWidget(FClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPages, 1);
  layout->addLayout(buttons);
  resize(760, 500);

  // Opening: languages, the dialog's own texts, the command tree, then the shown values.
  FillLanguages();
  // Control texts are translated through the host's Tr; the tab captions are then translated here
  // from their English text.
  TranslateControls(this, [this](const std::string& T) { return F.Tr(T); });
  for (int i = 0; i < FPages->count(); ++i)
    FPages->setTabText(i, QString::fromStdString(F.Tr(FPages->tabText(i).toStdString())));
  FKeyboard->BuildTree();
  // ReadConf runs last, after all pages and FillLanguages have added their readers.
  ReadConf();
}

TConfigDlg::~TConfigDlg() = default;

// Modal; true when the dialog closed through Close or Reset, both of which call accept; closing
// the window rejects it and returns false.
bool TConfigDlg::Execute(IConfigHost& Host) {
  TConfigDlg dlg(Host, &Host.Window());
  return dlg.exec() == QDialog::Accepted;
}

void TConfigDlg::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Queued so the hook runs after the current show handling; OnShown is checked again at that
  // time, so a hook cleared in between is not called.
  if (OnShown)
    QMetaObject::invokeMethod(
        this,
        [this]() {
          if (OnShown) OnShown(*this);
        },
        Qt::QueuedConnection);
}

void TConfigDlg::Changed(const std::function<void()>& Body) {
  // Signals emitted while ReadConf is filling the controls change nothing.
  if (FReadingConf) return;
  try {
    Body();
  } catch (const std::exception& e) {
    // The control keeps its new state; the store's message goes to the error box.
    F.ShowError(e.what());
  }
}

void TConfigDlg::ReadConf() {
  FReadingConf = true;
  // The guard clears the flag even when a reader throws.
  const TScopeExit done([this]() { FReadingConf = false; });
  for (const auto& read : FReaders) read();
}

namespace {

// The stored value of an option; its default when the store cannot give it (the dialog still
// opens on a damaged row, and a change writes a good one).
template <typename T>
T Stored(TConfig& Config, const TOption<T>& Option) {
  // Wrapped so a stored value that cannot be read does not stop the dialog from opening.
  try {
    return Config.getOption(Option);
  } catch (const std::exception&) {
    return T(Option.Default);
  }
}

}  // namespace

QWidget* TConfigDlg::BuildOtherPage() {
  auto* page = new QWidget(this);
  page->setObjectName("OtherPage");
  // Column 0 holds the labels, column 1 the controls, and column 3 the check box column.
  auto* grid = new QGridLayout(page);
  TConfig& store = F.Settings();
  int row = 0;
  // Captures row by reference and advances it, so each call places its pair on the next grid row.
  auto label = [&](const char* Text, QWidget* Buddy) {
    auto* l = new QLabel(Text, page);
    l->setBuddy(Buddy);
    grid->addWidget(l, row, 0);
    grid->addWidget(Buddy, row, 1, Qt::AlignLeft);
    ++row;
  };

  // Language: the catalogues found, named through the language table.
  FLanguageList = new QComboBox(page);
  FLanguageList->setObjectName("cbLanguages");
  FLanguageList->setMinimumWidth(160);
  label("Language", FLanguageList);
  auto* languageNote = new QLabel("The language changes at the next start.", page);
  languageNote->setObjectName("lblLanguageNote");
  languageNote->setEnabled(false);
  // The note takes a row of its own under the list, spanning columns 1 and 2.
  grid->addWidget(languageNote, row++, 1, 1, 2);
  connect(FLanguageList, &QComboBox::currentIndexChanged, this,
          [this](int Index) { LanguageChosen(Index); });

  // Colour swatches: the field and, for the background, the page view follow at once.
  struct TSwatch {
    const char* Name;
    const char* Caption;
    const TOption<TColor>& Option;
    TColorField Field;
  };
  // Each Field returns a reference into a TReaderOptions copy, so one lambda serves for both
  // reading and editing the option.
  const TSwatch swatches[] = {
      {"PanBackColor", "Background color", opt::backcolor,
       [](TReaderOptions& O) -> TColor& { return O.View.FBackColor; }},
      {"panShadowColor", "Shadow color", opt::shadowcolor,
       [](TReaderOptions& O) -> TColor& { return O.Pipeline.FShadowColor; }},
  };
  for (const TSwatch& s : swatches) {
    auto* swatch = new QPushButton(page);
    swatch->setObjectName(s.Name);
    swatch->setFixedSize(60, 22);
    swatch->setProperty("caption", QString::fromLatin1(s.Caption));
    label(s.Caption, swatch);
    const TOption<TColor>* option = &s.Option;
    auto field = s.Field;
    // The swatch shows the window's current option, not the stored one.
    FReaders.push_back([this, swatch, field]() {
      TReaderOptions o = F.Options();
      PaintSwatch(swatch, field(o));
    });
    connect(swatch, &QPushButton::clicked, this,
            [this, swatch, option, field]() { ColorClick(swatch, *option, field); });
  }

  // Sliders over the stored options, each with its accepted range.
  struct TSlider {
    const char* Name;
    const char* Caption;
    TOptionRange Range;
    void (*Apply)(TReaderOptions&, int32_t);
  };
  const TSlider sliders[] = {
      {"tbLanczosQuality", "Lanczos quality", range::lanczosquality,
       [](TReaderOptions& O, int32_t V) { O.Pipeline.FLanczosQuality = V; }},
      {"tbFolderRecursion", "Maximum recursion depth", range::folderrecursion,
       [](TReaderOptions& O, int32_t V) { O.Loading.FFolderRecursion = V; }},
      {"tbCachePages", "Cache pages", range::cachesize,
       [](TReaderOptions& O, int32_t V) { O.Pipeline.FCacheSize = V; }},
  };
  for (const TSlider& s : sliders) {
    auto* box = new QWidget(page);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    auto* slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(s.Name);
    slider->setMinimumWidth(160);
    slider->setRange(s.Range.Min, s.Range.Max);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    auto* value = new QLabel(box);
    value->setMinimumWidth(20);
    h->addWidget(slider, 1);
    h->addWidget(value);
    label(s.Caption, box);
    // The label is the slider's, so that the caption translates and names it.
    const TOptionRange r = s.Range;
    auto apply = s.Apply;
    // A stored value outside the slider's range shows as the nearest end, since QSlider clamps it;
    // the label is taken from the slider and so shows the same value.
    FReaders.push_back([this, slider, value, r, &store]() {
      const int32_t v = Stored(store, *r.Option);
      slider->setValue(v);
      value->setNum(slider->value());
    });
    // The number label follows even during ReadConf; only the store write and the apply step go
    // through Changed.
    connect(slider, &QSlider::valueChanged, this, [this, value, r, apply](int V) {
      value->setNum(V);
      Changed([&] {
        if (!r.Accepts(V)) return;
        // The order is store first, then apply to a copy of the window's options, which goes back
        // through ApplyChangedOptions; a store exception skips the apply step.
        F.Settings().setOption(*r.Option, int32_t(V));
        TReaderOptions o = F.Options();
        apply(o, V);
        F.ApplyChangedOptions(o);
      });
    });
  }

  // Whole-number edits: a text that is not a whole number in the accepted range changes
  // nothing and stays as typed.
  struct TNumber {
    const char* Name;
    const char* Caption;
    TOptionRange Range;  // its option is null for an option whose default the machine decides
    bool DigitsOnly;
    int32_t& (*Field)(TReaderOptions&);
    const TDynamicOption<int32_t>* Dynamic = nullptr;  // that option
  };
  const TNumber numbers[] = {
      {"edtTimerInterval", "Slideshow interval", range::slideshowinterval, true,
       [](TReaderOptions& O) -> int32_t& { return O.View.FSlideshowInterval; }},
      {"edtScrollAttempts", "Scrolling attempts before changing page", range::scrollattempts, false,
       [](TReaderOptions& O) -> int32_t& { return O.View.FScrollAttempts; }},
      {"edtScrollSize", "Scroll size", range::scrollsize, true,
       [](TReaderOptions& O) -> int32_t& { return O.View.FScrollSize; }},
      // MiB of page bytes kept in memory; 0 sends every page read to the page file.
      {"edtMemoryBudget",
       "Memory for pages (MiB)",
       {nullptr, 0, kMaxOptionValue},
       true,
       [](TReaderOptions& O) -> int32_t& { return O.Loading.FMemoryBudget; },
       &opt::memorybudget},
  };
  for (const TNumber& n : numbers) {
    auto* edit = new QLineEdit(page);
    edit->setObjectName(n.Name);
    edit->setMaximumWidth(120);
    // The digits-only validator leaves no way to type a sign; edtScrollAttempts has none, so
    // WholeNumber takes a sign there and the range decides.
    if (n.DigitsOnly)
      edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    label(n.Caption, edit);
    auto field = n.Field;
    const TOptionRange r = n.Range;
    const TDynamicOption<int32_t>* dynamic = n.Dynamic;
    // These edits show the window's field, not the stored option.
    FReaders.push_back([this, edit, field]() {
      TReaderOptions o = F.Options();
      edit->setText(QString::number(field(o)));
    });
    // Invalid or out-of-range text is neither stored nor applied, and the edit keeps what was
    // typed.
    connect(edit, &QLineEdit::textChanged, this, [this, r, dynamic, field](const QString& Text) {
      Changed([&] {
        const std::optional<int64_t> v = WholeNumber(Text);
        if (!v || !r.Accepts(*v)) return;
        // The memory budget row has no range option and writes through its dynamic option instead.
        if (dynamic)
          F.Settings().setOption(*dynamic, int32_t(*v));
        else
          F.Settings().setOption(*r.Option, int32_t(*v));
        TReaderOptions o = F.Options();
        field(o) = int32_t(*v);
        F.ApplyChangedOptions(o);
      });
    });
  }
  // The stretch row sits under the last labelled row and pushes the rows above it to the top.
  grid->setRowStretch(row, 1);

  // Check boxes, in a column of their own.
  struct TCheck {
    const char* Name;
    const char* Caption;
    const TOption<bool>& Option;
    // The main window's field the box shows and sets; nullptr: the box shows the stored
    // option and Apply (when given) applies it.
    bool& (*Field)(TReaderOptions&);
    void (*Apply)(TConfigDlg&, IConfigHost&, bool);
  };
  // Both toolbar boxes share this handler and read both boxes by object name, so toggling either
  // sends the pair.
  auto toolbar = [](TConfigDlg& D, IConfigHost& H, bool) {
    H.SetToolbarOptions(D.Control<QCheckBox>("chkShowToolbar")->isChecked(),
                        D.Control<QCheckBox>("cbKeepToolbarVisible")->isChecked());
  };
  const TCheck checks[] = {
      {"cbAutoBackground", "Auto background color", opt::autobackground,
       [](TReaderOptions& O) -> bool& { return O.View.FAutoBackground; }, nullptr},
      {"chkShowToolbar", "Toolbar visible", opt::showtoolbar,
       [](TReaderOptions& O) -> bool& { return O.View.FShowToolbar; }, toolbar},
      {"cbKeepToolbarVisible", "Toolbar visible in fullscreen", opt::keeptoolbarvisible, nullptr,
       toolbar},
      {"cbSmoothScrolling", "Smooth scrolling", opt::smoothscrolling,
       [](TReaderOptions& O) -> bool& { return O.View.FSmoothScrolling; }, nullptr},
      {"chkResetZoom", "Reset zoom on changing page", opt::zoomreset, nullptr, nullptr},
      {"chkAutoLoadNextFile", "Automatically load next file", opt::autoloadnextfile,
       [](TReaderOptions& O) -> bool& { return O.Loading.FAutoLoadNextFile; }, nullptr},
      {"chkSearchForArchives", "Include archives when loading next file", opt::searchforarchives,
       [](TReaderOptions& O) -> bool& { return O.Loading.FSearchForArchives; }, nullptr},
      {"chkAutoClearHistory", "Clear history when the application closes", opt::autoclearhistory,
       [](TReaderOptions& O) -> bool& { return O.Loading.FAutoClearHistory; }, nullptr},
      {"chkOnScreenInfos", "Show on-screen informations", opt::onscreeninfos,
       [](TReaderOptions& O) -> bool& { return O.View.FOnScreenInfos; }, nullptr},
      {"chkSlowScroll", "Slow scrolling on long key press", opt::slowscrolling,
       [](TReaderOptions& O) -> bool& { return O.View.FSlowScrolling; }, nullptr},
      {"chkSmallCursor", "Small cursor", opt::smallcursor, nullptr,
       [](TConfigDlg&, IConfigHost& H, bool V) { H.SetSmallCursor(V); }},
      {"chkAlphabeticSort", "Alphabetic sort", opt::alphabeticsort,
       [](TReaderOptions& O) -> bool& { return O.Loading.FAlphabeticSort; }, nullptr},
      {"chkAutoResume", "Automatically resume file", opt::autoresume,
       [](TReaderOptions& O) -> bool& { return O.Loading.FAutoResume; }, nullptr},
  };
  auto* column = new QVBoxLayout;
  for (const TCheck& c : checks) {
    auto* box = new QCheckBox(c.Caption, page);
    box->setObjectName(c.Name);
    column->addWidget(box);
    const TOption<bool>* option = &c.Option;
    auto field = c.Field;
    auto apply = c.Apply;
    // Boxes that show the window's field show it; the others show the stored option.
    FReaders.push_back([this, box, option, field, &store]() {
      TReaderOptions o = F.Options();
      // Boxes without a field show the stored option; Stored falls back to the default when the
      // store cannot give it.
      box->setChecked(field ? field(o) : Stored(store, *option));
    });
    // Apply wins over the field: chkShowToolbar has both, but only its apply runs; chkResetZoom
    // has neither and is only stored.
    connect(box, &QCheckBox::toggled, this, [this, option, field, apply](bool V) {
      Changed([&] {
        F.Settings().setOption(*option, V);
        if (apply) {
          apply(*this, F, V);
        } else if (field) {
          TReaderOptions o = F.Options();
          field(o) = V;
          F.ApplyChangedOptions(o);
        }
      });
    });
  }
  column->addStretch(1);
  grid->setColumnMinimumWidth(1, 200);
  grid->setColumnMinimumWidth(2, 24);
  // The check box column spans rows 0 to row, next to the labelled rows; column 2 stays empty as a
  // spacer at least 24 wide.
  grid->addLayout(column, 0, 3, row + 1, 1);
  return page;
}

QWidget* TConfigDlg::BuildMagnifierPage() {
  auto* page = new QWidget(this);
  page->setObjectName("MagnifierPage");
  auto* grid = new QGridLayout(page);
  struct TEdit {
    const char* Name;
    const char* Caption;
    TOptionRange Range;
  };
  // These edits have no validator; WholeNumber and the option's range decide what is stored.
  const TEdit edits[] = {{"lbledtMagnifierWidth", "Width", range::magnifierwidth},
                         {"lbledtMagnifierHeight", "Height", range::magnifierheight}};
  int row = 0;
  for (const TEdit& e : edits) {
    auto* edit = new QLineEdit(page);
    edit->setObjectName(e.Name);
    edit->setMaximumWidth(120);
    auto* l = new QLabel(e.Caption, page);
    l->setBuddy(edit);
    grid->addWidget(l, row, 0);
    grid->addWidget(edit, row, 1);
    ++row;
    const TOptionRange r = e.Range;
    // Read each time the magnifier opens: storing is all.
    FReaders.push_back(
        [this, edit, r]() { edit->setText(QString::number(Stored(F.Settings(), *r.Option))); });
    // Only the store is written; nothing is applied to the window.
    connect(edit, &QLineEdit::textChanged, this, [this, r](const QString& Text) {
      Changed([&] {
        const std::optional<int64_t> v = WholeNumber(Text);
        if (v && r.Accepts(*v)) F.Settings().setOption(*r.Option, int32_t(*v));
      });
    });
  }
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(2, 1);
  return page;
}

void TConfigDlg::ColorClick(QPushButton* Swatch, const TOption<TColor>& Option, TColorField Field) {
  // The current colour is read back from the property set by PaintSwatch.
  const auto current = TColor(Swatch->property("color").value<uint32_t>());
  const std::optional<QColor> chosen = ChooseColor(ToQColor(current));
  if (!chosen) return;
  const TColor color = FromQColor(*chosen);
  // The swatch is repainted before the store write; if that write throws, the swatch keeps the new
  // colour.
  PaintSwatch(Swatch, color);
  Changed([&] {
    F.Settings().setOption(Option, color);
    TReaderOptions o = F.Options();
    Field(o) = color;
    F.ApplyChangedOptions(o);
  });
}

void TConfigDlg::FillLanguages() {
  // Adding the first entry selects it: that is no choice of the user's.
  FReadingConf = true;
  const TScopeExit done([this]() { FReadingConf = false; });
  FLanguages.clear();
  FLanguageList->clear();
  // English is always entry 0 with code "en_gb", and is also where a stored language that matches
  // no entry ends up.
  FLanguages.push_back("en_gb");
  FLanguageList->addItem("English");
  const std::vector<std::string> folders = F.Settings().CatalogueFolders();
  // The set merges catalogue names found in several folders and sorts them.
  std::set<std::string> names;
  for (const std::string& folder : folders) {
    std::error_code ec;
    // The error code variant stops quietly on a missing or unreadable folder instead of throwing.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // Requiring more than three characters leaves out a file named only ".mo".
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".mo") == 0) names.insert(name);
    }
  }
  for (const std::string& name : names) {
    const std::string code = name.substr(0, name.size() - 3);
    std::string text;
    if (!FindLanguageName(code, text)) continue;
    // Only a code whose catalogue the next start finds by that code (the store keeps it as
    // found; the start looks for its lower-case name).
    TCountryInfo info;
    info.parse(code);
    if (FindCatalogue(info, folders).empty()) continue;
    // Skips codes already listed, e.g. a catalogue named "en_gb.mo" next to the fixed English
    // entry.
    if (std::find(FLanguages.begin(), FLanguages.end(), code) != FLanguages.end()) continue;
    FLanguages.push_back(code);
    FLanguageList->addItem(QString::fromStdString(text));
  }
  FReaders.push_back([this]() {
    // The user's locale is the default, and a readable stored language replaces it; a store error
    // leaves the locale.
    std::string current = UserCountryInfo().toString();
    try {
      current = F.Settings().getOption(opt::language, current);
    } catch (const std::exception&) {
    }
    int index = 0;
    for (size_t i = 0; i < FLanguages.size(); ++i)
      if (QString::fromStdString(FLanguages[i])
              .compare(QString::fromStdString(current), Qt::CaseInsensitive) == 0) {
        index = int(i);
        break;
      }
    FLanguageList->setCurrentIndex(index);
    // Kept so that a catalogue that fails to open can return the list to this entry.
    FLanguageIndex = index;
  });
}

void TConfigDlg::LanguageChosen(int Index) {
  // Index -1 occurs when the list is cleared, and is ignored along with indexes past the end.
  if (FReadingConf || Index < 0 || size_t(Index) >= FLanguages.size()) return;
  const std::string& code = FLanguages[size_t(Index)];
  // The catalogue is opened at the next start, where a damaged one would stop the program:
  // open it now and keep the previous choice when it fails.
  try {
    TCountryInfo info;
    info.parse(code);
    const std::string path = FindCatalogue(info, F.Settings().CatalogueFolders());
    // Constructing TMoFile on the file is the check, and an exception from it reverts the choice;
    // when no catalogue is found the path is empty and the choice is stored without a check.
    if (!path.empty()) TMoFile check(path, 0, 0, true);
  } catch (const std::exception& e) {
    F.ShowError(e.what());
    // The revert runs under FReadingConf so that setCurrentIndex does not call LanguageChosen
    // again.
    FReadingConf = true;
    const TScopeExit done([this]() { FReadingConf = false; });
    FLanguageList->setCurrentIndex(FLanguageIndex);
    return;
  }
  Changed([&] {
    F.Settings().setOption(opt::language, code);
    // FLanguageIndex moves only after the store has accepted the new code.
    FLanguageIndex = Index;
  });
}

void TConfigDlg::ResetClick() {
  try {
    F.Settings().reset();
  } catch (const std::exception& e) {
    F.ShowError(e.what());
    // On a failed reset the error is shown and the dialog stays open with its controls unchanged.
    return;
  }
  // The stored shortcuts are gone: the commands take their built-in ones again.
  F.Commands().RestoreBuiltInShortCuts();
  // Order: the commands get their built-in shortcuts, the host reloads its settings, and then
  // cursor and toolbar follow the default values now in the store.
  F.LoadSettings();
  F.SetSmallCursor(Stored(F.Settings(), opt::smallcursor));
  F.SetToolbarOptions(Stored(F.Settings(), opt::showtoolbar),
                      Stored(F.Settings(), opt::keeptoolbarvisible));
  // Closes the dialog instead of refreshing its controls.
  accept();
}

}  // namespace brivell
