// "%s" formatting, folder parts, scope guards, rounding and the error base.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Path.h"
#include "base/Rounding.h"
#include "base/ScopeGuard.h"

namespace brivell {
namespace {

// FormatText replaces "%s" markers left to right. It copies argument text without expanding it and
// keeps surplus markers and other percent sequences. Arguments without a marker are dropped.
TEST(Format, TableOfCases) {
  struct TCase {
    const char* Name;
    const char* Format;
    std::initializer_list<std::string_view> Args;
    std::string Expected;
  } cases[] = {
      {"one argument",
       "Error when loading file %s",
       {"/b/x.cbz"},
       "Error when loading file /b/x.cbz"},
      {"at the start", "%s is not a 7z library", {"7z.so"}, "7z.so is not a 7z library"},
      {"two in order", "%s of %s", {"3", "12"}, "3 of 12"},
      {"argument holding %s is not expanded", "file %s and %s", {"a%sb", "c"}, "file a%sb and c"},
      {"more markers than arguments", "%s and %s", {"x"}, "x and %s"},
      {"no marker", "Loading archive ...", {"ignored"}, "Loading archive ..."},
      {"other percent sequences kept", "100%d %s%%", {"done"}, "100%d done%%"},
      {"empty argument", "[%s]", {""}, "[]"},
      {"translation without the marker", "Erreur", {"/x"}, "Erreur"},
      {"non-UTF-8 argument copied", "file %s", {"caf\xE9"}, "file caf\xE9"},
  };
  for (const auto& c : cases) {
    // Adds the case's name to any failure reported inside this loop body.
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FormatText(c.Format, c.Args), c.Expected);
  }
  // A single string argument works as well as the list form.
  EXPECT_EQ(FormatText("Error loading library %s", "7z.so"), "Error loading library 7z.so");
}

// ExtractFilePath keeps everything up to and including the last '/', and ExtractFileName keeps the
// rest. Only '/' separates, so ':' and '\' stay part of a name.
TEST(Path, FolderAndName) {
  struct TCase {
    const char* Name;
    const char* Path;
    const char* Folder;
    const char* FileName;
  } cases[] = {
      {"absolute", "/home/a/vol2.cbz", "/home/a/", "vol2.cbz"},
      {"bare name", "vol2.cbz", "", "vol2.cbz"},
      {"relative", "books/vol2.cbz", "books/", "vol2.cbz"},
      {"colon is part of a name", "/c/Batman: Year One.cbz", "/c/", "Batman: Year One.cbz"},
      {"colon without slash", "Batman: Year One.cbz", "", "Batman: Year One.cbz"},
      {"backslash is part of a name", "/c/a\\b.cbz", "/c/", "a\\b.cbz"},
      {"folder with trailing slash", "/c/book/", "/c/book/", ""},
      {"root file", "/x.cbz", "/", "x.cbz"},
      {"empty", "", "", ""},
      {"non-UTF-8 bytes", "/c/caf\xE9/v.cbz", "/c/caf\xE9/", "v.cbz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ExtractFilePath(c.Path), c.Folder);
    EXPECT_EQ(ExtractFileName(c.Path), c.FileName);
  }
  // An empty folder stands for the current one, while "/c/" comes back as given.
  EXPECT_EQ(FolderToOpen(""), ".");
  EXPECT_EQ(FolderToOpen("/c/"), "/c/");
}

// Exact halves go to the even neighbour (2.5 to 2, 3.5 to 4, -1.5 to -2). Values beyond int32_t,
// infinity included, clamp to its limits, and NaN gives 0.
TEST(Rounding, HalvesToEven) {
  struct TCase {
    double Value;
    int32_t Expected;
  } cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4999, 2},
      {2.5001, 3},
      {1332.5, 1332},
      {1333.5, 1334},
      {0.0, 0},
      {-0.0, 0},
      {1e300, std::numeric_limits<int32_t>::max()},
      {-1e300, std::numeric_limits<int32_t>::min()},
      {2147483647.4, std::numeric_limits<int32_t>::max()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.Value), c.Expected) << c.Value;
  // 2^52 - 0.5 is still exact in a double, and its even neighbour is 2^52.
  EXPECT_EQ(RoundHalfEven64(4503599627370495.5), 4503599627370496);
  EXPECT_EQ(RoundHalfEven64(-2.5), -2);
  EXPECT_EQ(RoundHalfEven64(1e300), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(RoundHalfEven64(-1e300), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(RoundHalfEven64(std::numeric_limits<double>::quiet_NaN()), 0);
}

// TScopeExit runs its function once when its block ends, whether normally or by an exception.
TEST(ScopeGuard, RunsOnReturnAndOnException) {
  int runs = 0;
  {
    TScopeExit guard{[&] { ++runs; }};
  }
  EXPECT_EQ(runs, 1);
  try {
    TScopeExit guard{[&] { ++runs; }};
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(runs, 2);

  // TFlagScope sets the flag for its lifetime and clears it again when the exception unwinds the
  // block.
  bool busy = false;
  try {
    TFlagScope scope{busy};
    EXPECT_TRUE(busy);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(busy);
}

// what() returns the text passed to the constructor unchanged.
TEST(Errors, CarryTheUserText) {
  try {
    throw EBrivellError("Invalid shortcut file");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid shortcut file");
  }
}

}  // namespace
}  // namespace brivell
