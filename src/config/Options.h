#pragma once
// The one table of option keys: key, type, default and meaning of every option the reader
// stores. Every reader and writer of an option names it through the descriptors generated
// here (opt::fit, opt::zoomreset, ...), so a key or a default is written down only once.
//
//   config.getOption(opt::zoomreset)            -> bool, false while the key has no row
//   config.getOption(opt::posx, currentLeft)    -> options whose default is the window's
//                                                  current state take it from the caller
//   config.setOption(opt::fit, uint8_t{72})
//
// kOptionTable lists every option in table order, for code that walks them all.

#include <cstdint>
#include <string>
#include <type_traits>

#include "config/JsonMarshaller.h"

namespace brivell {

enum class TOptionType : uint8_t { otBoolean, otByte, otInteger, otColor, otString };

// Who applies an option. Loading, pipeline and view options are read once per LoadSettings
// into the reader's option structs (reader/ReaderOptions.h); zoomreset and lastopenfolder are
// read where they are used (each page change, each open dialog), thumbviewsize by the
// thumbnail strip when the window is made; the store reads "language" itself at start-up.
// ocLater: the feature that applies it (history, pointer, window modes, export) does not
// exist yet; the option is kept, not applied.
enum class TOptionConsumer : uint8_t { ocLoading, ocPipeline, ocView, ocStore, ocLater };

template <TOptionType K>
struct TOptionCppType;
template <>
struct TOptionCppType<TOptionType::otBoolean> {
  using type = bool;
};
template <>
struct TOptionCppType<TOptionType::otByte> {
  using type = uint8_t;
};
template <>
struct TOptionCppType<TOptionType::otInteger> {
  using type = int32_t;
};
template <>
struct TOptionCppType<TOptionType::otColor> {
  using type = TColor;
};
template <>
struct TOptionCppType<TOptionType::otString> {
  using type = std::string;
};

// An option with a fixed default. For strings the default is kept as a C string so the
// descriptor stays a compile-time constant.
template <typename T>
struct TOption {
  using ValueType = T;
  using DefaultType = std::conditional_t<std::is_same_v<T, std::string>, const char*, T>;
  const char* Key;
  TOptionType Type;
  TOptionConsumer Consumer;
  DefaultType Default;
  const char* Meaning;
};

// An option whose default is the current state of the program (the window's bounds, the
// dialog's folder, the user's locale): every read passes that state.
template <typename T>
struct TDynamicOption {
  using ValueType = T;
  const char* Key;
  TOptionType Type;
  TOptionConsumer Consumer;
  const char* DefaultMeaning;
  const char* Meaning;
};

// FIXED(name, type, consumer, default, meaning);
// DYNAMIC(name, type, consumer, what the default is, meaning).
// The key is the name. Fit bits: foPUH, foPUW, foPOH, foPOW, foLUH, foLUW, foLOH, foLOW.
#define BRIVELL_OPTION_TABLE(FIXED, DYNAMIC)                                                       \
  FIXED(fit, otByte, ocPipeline, 72, "set of TFitOption as a bit mask; 72 is foPOW and foLOH")     \
  FIXED(filter, otInteger, ocPipeline, 2,                                                          \
        "resampling filter: tag of the resize command (0 Nearest, 1 Linear, "                      \
        "2 Draft, 9 Lanczos)")                                                                     \
  FIXED(fitall, otBoolean, ocPipeline, false, "fit-to-screen command checked")                     \
  FIXED(dblpage, otBoolean, ocPipeline, false, "double-page command checked")                      \
  FIXED(forwardonepage, otBoolean, ocPipeline, false, "forward-one-page command checked")          \
  FIXED(autocolor, otBoolean, ocPipeline, false, "auto-colours command checked")                   \
  FIXED(slideshowinterval, otInteger, ocView, 3000, "slideshow timer interval in milliseconds")    \
  FIXED(scrollbars, otBoolean, ocView, false, "the view's scroll bars always shown")               \
  FIXED(backcolor, otColor, ocView, 0x464646,                                                      \
        "background colour of the page view, strip and splitter")                                  \
  FIXED(shadowcolor, otColor, ocPipeline, 0, "colour of the page shadow")                          \
  FIXED(keeptoolbarvisible, otBoolean, ocView, false, "toolbar shown in the full-screen modes")    \
  FIXED(showtoolbar, otBoolean, ocView, true, "toolbar shown in the windowed mode")                \
  FIXED(japanesemode, otBoolean, ocPipeline, false, "right-to-left reading order")                 \
  FIXED(cover, otBoolean, ocPipeline, false, "cover page alone in double-page mode")               \
  FIXED(shadow2pages, otBoolean, ocPipeline, true, "shadow command checked")                       \
  FIXED(smoothscrolling, otBoolean, ocView, true, "smooth scrolling")                              \
  FIXED(scrollsize, otInteger, ocView, 200, "scroll step in pixels")                               \
  FIXED(autobackground, otBoolean, ocView, false, "background colour taken from the page")         \
  FIXED(scrollattempts, otInteger, ocView, 1,                                                      \
        "scroll attempts at the end of a page before it turns")                                    \
  FIXED(autoloadnextfile, otBoolean, ocLoading, false, "at the end of a book, load the next file") \
  FIXED(leapmotion, otBoolean, ocView, false, "hand-tracking command checked")                     \
  FIXED(autoclearhistory, otBoolean, ocLoading, false,                                             \
        "clear the history when the program closes")                                               \
  FIXED(onscreeninfos, otBoolean, ocView, true, "on-screen page number and page-turn side tabs")   \
  FIXED(slowscrolling, otBoolean, ocView, false, "slow scrolling on a long key press")             \
  FIXED(thumbviewsize, otInteger, ocView, 220, "width of the thumbnail strip in pixels")           \
  FIXED(lanczosquality, otInteger, ocPipeline, 1, "quality parameter of the Lanczos scaler, 1..6") \
  FIXED(cachesize, otInteger, ocPipeline, 1,                                                       \
        "spreads kept prepared on each side of the current one, 0..10")                            \
  FIXED(smallcursor, otBoolean, ocLater, false, "small pointer instead of the hand pointers")      \
  FIXED(alphabeticsort, otBoolean, ocLoading, false,                                               \
        "plain alphabetic order instead of natural order")                                         \
  FIXED(searchforarchives, otBoolean, ocLoading, false,                                            \
        "archives count as neighbours for next/previous file")                                     \
  FIXED(folderrecursion, otInteger, ocLoading, 2, "folder scan depth, 0..10")                      \
  FIXED(autoresume, otBoolean, ocLoading, true, "opening a single book resumes at its last page")  \
  DYNAMIC(posx, otInteger, ocView, "the window's current left edge", "window left edge")           \
  DYNAMIC(posy, otInteger, ocView, "the window's current top edge", "window top edge")             \
  DYNAMIC(width, otInteger, ocView, "the window's current width", "window width")                  \
  DYNAMIC(height, otInteger, ocView, "the window's current height", "window height")               \
  FIXED(fullscreen, otBoolean, ocView, false, "full-screen mode active")                           \
  FIXED(fulldesktop, otBoolean, ocView, false, "full-desktop mode active")                         \
  FIXED(windowstate, otInteger, ocView, 0,                                                         \
        "window state at close: 0 normal, 1 minimised, 2 maximised")                               \
  DYNAMIC(language, otString, ocStore, "the user's locale code, e.g. fr_fr",                       \
          "message-catalogue code; en_gb is the built-in English")                                 \
  FIXED(magnifierwidth, otInteger, ocLater, 320, "magnifier width in pixels")                      \
  FIXED(magnifierheight, otInteger, ocLater, 200, "magnifier height in pixels")                    \
  FIXED(zoomreset, otBoolean, ocView, false,                                                       \
        "zoom returns to 100 % whenever another page is shown")                                    \
  DYNAMIC(lastopenfolder, otString, ocView, "the open dialog's current initial folder",            \
          "folder offered first by the open-file and open-folder dialogs")                         \
  DYNAMIC(lastsavefolder, otString, ocLater, "the save dialog's current initial folder",           \
          "folder offered first by the save dialog")                                               \
  FIXED(comicinfodirection, otBoolean, ocLoading, true,                                            \
        "a book whose ComicInfo.xml has <Manga>YesAndRightToLeft</Manga> opens in Japanese mode")  \
  DYNAMIC(memorybudget, otInteger, ocLoading, "a quarter of the machine's physical memory",        \
          "MiB of page bytes kept in memory; pages beyond it live in a temporary file mapped "     \
          "into memory")

namespace opt {
#define BRIVELL_FIXED_OPTION(name, kind, consumer, def, meaning)          \
  inline constexpr TOption<TOptionCppType<TOptionType::kind>::type> name{ \
      #name, TOptionType::kind, TOptionConsumer::consumer,                \
      TOption<TOptionCppType<TOptionType::kind>::type>::DefaultType(def), meaning};
#define BRIVELL_DYNAMIC_OPTION(name, kind, consumer, defmeaning, meaning)        \
  inline constexpr TDynamicOption<TOptionCppType<TOptionType::kind>::type> name{ \
      #name, TOptionType::kind, TOptionConsumer::consumer, defmeaning, meaning};
BRIVELL_OPTION_TABLE(BRIVELL_FIXED_OPTION, BRIVELL_DYNAMIC_OPTION)
#undef BRIVELL_FIXED_OPTION
#undef BRIVELL_DYNAMIC_OPTION
}  // namespace opt

// One row of the table in a form that code walking every option can use.
struct TOptionInfo {
  const char* Key;
  TOptionType Type;
  TOptionConsumer Consumer;
  bool FixedDefault;        // false: the default is the program's current state
  int64_t IntegerDefault;   // Boolean, Byte, Integer, TColor with a fixed default
  const char* TextDefault;  // string options: nullptr (their defaults are all dynamic)
  const char* Meaning;
};

namespace detail {
template <typename T>
constexpr TOptionInfo OptionInfo(const TOption<T>& O) {
  if constexpr (std::is_same_v<T, std::string>)
    return {O.Key, O.Type, O.Consumer, true, 0, O.Default, O.Meaning};
  else
    return {O.Key, O.Type, O.Consumer, true, static_cast<int64_t>(O.Default), nullptr, O.Meaning};
}
template <typename T>
constexpr TOptionInfo OptionInfo(const TDynamicOption<T>& O) {
  return {O.Key, O.Type, O.Consumer, false, 0, nullptr, O.Meaning};
}
}  // namespace detail

inline constexpr TOptionInfo kOptionTable[] = {
#define BRIVELL_OPTION_INFO(name, ...) detail::OptionInfo(opt::name),
    BRIVELL_OPTION_TABLE(BRIVELL_OPTION_INFO, BRIVELL_OPTION_INFO)
#undef BRIVELL_OPTION_INFO
};

// The whole numbers the settings dialog accepts for the integer options it edits, both ends
// included. A value outside its range is refused: nothing is stored.
struct TOptionRange {
  const TOption<int32_t>* Option;
  int32_t Min;
  int32_t Max;
  constexpr bool Accepts(int64_t Value) const { return Value >= Min && Value <= Max; }
};

inline constexpr int32_t kMaxOptionValue = 0x7FFFFFFF;

namespace range {
inline constexpr TOptionRange slideshowinterval{&opt::slideshowinterval, 501, kMaxOptionValue};
inline constexpr TOptionRange scrollattempts{&opt::scrollattempts, 0, kMaxOptionValue};
inline constexpr TOptionRange scrollsize{&opt::scrollsize, 1, kMaxOptionValue};
inline constexpr TOptionRange lanczosquality{&opt::lanczosquality, 1, 6};
inline constexpr TOptionRange folderrecursion{&opt::folderrecursion, 0, 10};
inline constexpr TOptionRange cachesize{&opt::cachesize, 0, 10};
inline constexpr TOptionRange magnifierwidth{&opt::magnifierwidth, 1, kMaxOptionValue};
inline constexpr TOptionRange magnifierheight{&opt::magnifierheight, 1, kMaxOptionValue};

// Every range above, for code that walks them.
inline constexpr const TOptionRange* kOptionRanges[] = {
    &slideshowinterval, &scrollattempts, &scrollsize,     &lanczosquality,
    &folderrecursion,   &cachesize,      &magnifierwidth, &magnifierheight};
}  // namespace range

// Calls Visit(descriptor) for every option of the table, in table order, with the typed
// descriptor (TOption<T> or TDynamicOption<T>).
template <typename TVisit>
void VisitOptionTable(TVisit&& Visit) {
#define BRIVELL_VISIT_OPTION(name, ...) Visit(opt::name);
  BRIVELL_OPTION_TABLE(BRIVELL_VISIT_OPTION, BRIVELL_VISIT_OPTION)
#undef BRIVELL_VISIT_OPTION
}

}  // namespace brivell
