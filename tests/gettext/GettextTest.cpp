/*
 * Tests for the gettext layer: reading .mo catalogues in both byte orders and at many sizes,
 * rejecting damaged or non-regular files with fixed messages, parsing and looking up language
 * codes, picking the user's locale from the environment, and loading the active catalogue from a
 * list of folders. Catalogues are built in memory by test::MakeMo and written into a temporary
 * folder per test. Catalogue loading is process-wide state, so the fixture unloads it after every
 * test.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "MoWriter.h"
#include "TempFolder.h"
#include "base/Errors.h"
#include "config/Config.h"
#include "gettext/CountryInfo.h"
#include "gettext/MoFile.h"
#include "gettext/Translate.h"

namespace brivell {
namespace {

// Five entries shared by most tests; std::map hands MakeMo its keys in byte order.
const std::map<std::string, std::string> kFrench = {
    {"Comics", "Bandes dessinées"},
    {"Error when loading file %s", "Erreur au chargement du fichier %s"},
    {"Images", "Images"},
    {"Select a folder", "Choisir un dossier"},
    {"\xc3\xa9t\xc3\xa9", "summer"},  // a key with bytes above 0x7F sorts last
};

// Every entry must translate the same from a little- and a big-endian file, read with and without
// a memory map (the fourth constructor argument), and Swapped() is expected to be true for the
// big-endian one. A missing id makes the two-argument GetText return false and the one-argument
// form return the id itself.
TEST(MoFile, BothByteOrdersTranslateTheSameTexts) {
  test::TTempFolder dir;
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    std::string path = dir / (big ? "be.mo" : "le.mo");
    test::WriteFile(path, test::MakeMo(kFrench, big));
    for (bool mapped : {true, false}) {
      TMoFile mo(path, 0, 0, mapped);
      EXPECT_EQ(mo.Swapped(), big);
      EXPECT_EQ(mo.Count(), kFrench.size());
      for (const auto& [id, text] : kFrench) EXPECT_EQ(mo.GetText(id), text) << id;
      std::string out;
      EXPECT_FALSE(mo.GetText("Missing", out));
      EXPECT_EQ(mo.GetText("Missing"), "Missing");
    }
  }
}

// Sizes run from empty through values around 8, 16 and 256. 7919 is coprime to 1000, so
// i*7919%1000 gives a distinct key for every i below 1000: i=1 gives key919 and i=2 gives key838,
// so insertion order differs from sorted order.
TEST(MoFile, EveryEntryIsFoundForEverySize) {
  test::TTempFolder dir;
  for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 100, 255, 256, 257}) {
    SCOPED_TRACE(n);
    std::map<std::string, std::string> entries;
    for (int i = 0; i < n; ++i)
      entries["key" + std::to_string(i * 7919 % 1000)] = "v" + std::to_string(i);
    test::WriteFile(dir / "n.mo", test::MakeMo(entries));
    TMoFile mo(dir / "n.mo");
    std::string out;
    for (const auto& [id, text] : entries) {
      ASSERT_TRUE(mo.GetText(id, out)) << id;
      EXPECT_EQ(out, text);
    }
    // Misses must be reported for ids just outside, between and beside the stored keys, including
    // the empty id.
    EXPECT_FALSE(mo.GetText("", out));
    EXPECT_FALSE(mo.GetText("key", out));    // a prefix of every key
    EXPECT_FALSE(mo.GetText("kez", out));    // above every key
    EXPECT_FALSE(mo.GetText("a", out));      // below every key
    EXPECT_FALSE(mo.GetText("key0x", out));  // a key is a prefix of it
  }
}

// Each row damages a copy of a good catalogue; opening must either succeed and translate, or throw
// EBrivellError with exactly the invalid-file text followed by the path.
TEST(MoFile, DamagedFilesFailWithTheirTexts) {
  test::TTempFolder dir;
  std::vector<uint8_t> good = test::MakeMo(kFrench);
  // Writes v as a little-endian 32-bit word at byte offset at into a copy of b, which is returned.
  auto setWord = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  const std::string invalid = "This file is not a valid GNU gettext mo file: ";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  // Offsets follow the GNU mo header: 0 magic, 8 entry count, 12 and 16 the id and translation
  // table offsets. With the id table right after the 28-byte header and each entry a length word
  // then an offset word, 28+4 is the first id's offset and 28+8*5 the first word after the five id
  // entries.
  const Case cases[] = {
      {"intact", good, true},
      {"empty", {}, false},
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 12), false},
      {"wrong magic", setWord(good, 0, 0x12345678), false},
      {"truncated in the strings", std::vector<uint8_t>(good.begin(), good.end() - 10), false},
      {"count past the end", setWord(good, 8, 0x10000000), false},
      {"id table past the end", setWord(good, 12, 0xFFFFFFF0), false},
      {"translation table past the end", setWord(good, 16, static_cast<uint32_t>(good.size())),
       false},
      {"string offset past the end", setWord(good, 28 + 4, 0xFFFFFFFF), false},
      {"string length past the end", setWord(good, 28 + 8 * 5, 0x7FFFFFFF), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / "bad.mo";
    test::WriteFile(path, c.bytes);
    try {
      TMoFile mo(path);
      EXPECT_TRUE(c.ok);
      EXPECT_EQ(mo.GetText("Comics"), "Bandes dessinées");
    } catch (const EBrivellError& e) {
      EXPECT_FALSE(c.ok);
      EXPECT_EQ(e.what(), invalid + path);
    }
  }
  try {
    TMoFile mo(dir / "none.mo");
    FAIL();
  } catch (const EBrivellError& e) {
    // A missing file gets its own message rather than the invalid-file text.
    EXPECT_EQ(e.what(), "Cannot open file " + (dir / "none.mo"));
  }
}

// A catalogue name that is a pipe or a folder fails at once; opening a pipe must not wait
// for a writer that never comes. The open runs in a child so a hang fails the test.
TEST(MoFile, NonRegularFilesFailWithoutWaiting) {
  test::TTempFolder dir;
  ASSERT_EQ(mkfifo((dir / "pipe.mo").c_str(), 0600), 0);
  std::filesystem::create_directories(dir / "folder.mo");
  for (const char* name : {"pipe.mo", "folder.mo"}) {
    SCOPED_TRACE(name);
    std::string path = dir / name;
    // The child opens the file and reports by exit code: 0 for the expected message, 1 for another
    // message, 2 when nothing was thrown.
    pid_t pid = fork();
    if (pid == 0) {
      try {
        TMoFile mo(path);
      } catch (const EBrivellError& e) {
        // _exit leaves without unwinding or exit handlers, so the child's copies of the test's
        // objects, dir among them, are not torn down while the parent still uses them.
        _exit(std::string(e.what()) == "Cannot create memory map on file " + path ? 0 : 1);
      }
      _exit(2);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    pid_t done = 0;
    // Polls without blocking up to 500 times 10 ms, about five seconds, so a hung open is noticed.
    for (int i = 0; i < 500 && done == 0; ++i) {
      done = waitpid(pid, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      // Kill and reap a hung child so it does not outlive the test.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "opening " << name << " did not return";
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// Every single damaged byte of a small catalogue either opens (and looks up without
// reading outside the file, which the sanitizer build checks) or fails with the text.
TEST(MoFile, AnySingleDamagedByteIsSafe) {
  test::TTempFolder dir;
  std::vector<uint8_t> good = test::MakeMo(kFrench);
  const std::string invalid = "This file is not a valid GNU gettext mo file: ";
  std::string path = dir / "m.mo";
  for (size_t at = 0; at < good.size(); ++at) {
    // Each byte position is tried with 0x00, 0x7F and 0xFF.
    for (uint8_t v : {uint8_t{0x00}, uint8_t{0x7F}, uint8_t{0xFF}}) {
      std::vector<uint8_t> bytes = good;
      bytes[at] = v;
      test::WriteFile(path, bytes);
      try {
        TMoFile mo(path);
        // Looking up every stored id and one above them all walks the search over the damaged
        // tables.
        for (const auto& entry : kFrench) mo.GetText(entry.first);
        mo.GetText("zzz");
      } catch (const EBrivellError& e) {
        ASSERT_EQ(e.what(), invalid + path) << "byte " << at;
      }
    }
  }
}

// toString lowercases the country and joins the parts with an underscore, so an empty info gives
// "_". parse splits at the first underscore: "az_cyrl_az" keeps "cyrl_az" as the country, and text
// without an underscore clears both parts. Each row starts from "old" values to show they are
// overwritten.
TEST(CountryInfo, ToStringAndParse) {
  TCountryInfo fr{"fr", "FR"};
  EXPECT_EQ(fr.toString(), "fr_fr");
  EXPECT_EQ(TCountryInfo{}.toString(), "_");
  struct Case {
    const char* text;
    const char* lang;
    const char* country;
  };
  const Case cases[] = {{"fr_be", "fr", "be"},
                        {"az_cyrl_az", "az", "cyrl_az"},
                        {"english", "", ""},
                        {"_x", "", "x"},
                        {"", "", ""}};
  for (const Case& c : cases) {
    TCountryInfo info{"old", "old"};
    info.parse(c.text);
    EXPECT_EQ(info.lang, c.lang) << c.text;
    EXPECT_EQ(info.country, c.country) << c.text;
  }
}

// The table holds 162 rows with each code appearing once. FindLanguageName ignores case, and a
// bare language code yields a full code.
TEST(CountryInfo, LanguageNamesTable) {
  const auto& names = LanguageNames();
  ASSERT_EQ(names.size(), 162u);
  EXPECT_EQ(names.front().first, "aa_dj");
  EXPECT_EQ(names[152].second, "Zulu");
  EXPECT_EQ(names.back().first, "ar");
  std::set<std::string_view> keys;
  for (const auto& row : names) EXPECT_TRUE(keys.insert(row.first).second) << row.first;
  std::string text;
  EXPECT_TRUE(FindLanguageName("EN_US", text));
  EXPECT_EQ(text, "English Usa");
  EXPECT_TRUE(FindLanguageName("Fr", text));
  EXPECT_EQ(text, "fr_fr");
  EXPECT_FALSE(FindLanguageName("xx_yy", text));
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty LC_ALL counts as unset. The
// encoding and any @ modifier are dropped and "no" becomes "nb". C, C.UTF-8, a three-letter
// language such as kok, or no variable at all give an empty info.
TEST(CountryInfo, UserLocaleFromTheEnvironment) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    TCountryInfo expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, "fr_FR.UTF-8", {"fr", "FR"}},
      {"de_AT@euro", nullptr, "fr_FR.UTF-8", {"de", "AT"}},
      {"", "pt_BR", "fr_FR", {"pt", "BR"}},
      {nullptr, nullptr, "no_NO.UTF-8", {"nb", "NO"}},
      {nullptr, nullptr, "nb_NO.UTF-8", {"nb", "NO"}},
      {nullptr, nullptr, "C", {}},
      {nullptr, nullptr, "C.UTF-8", {}},
      {nullptr, nullptr, "kok_IN", {}},
      {nullptr, nullptr, "sr_RS@latin", {"sr", "RS"}},
      {nullptr, nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    // A null value unsets the variable, so earlier rows do not leak into later ones.
    auto set = [](const char* var, const char* v) { v ? setenv(var, v, 1) : unsetenv(var); };
    set("LC_ALL", c.lcAll);
    set("LC_MESSAGES", c.lcMessages);
    set("LANG", c.lang);
    EXPECT_EQ(UserCountryInfo(), c.expected) << (c.lang ? c.lang : "(none)");
  }
  // Cleared afterwards so later tests see no locale variables from this one.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

// Catalogue loading is process-wide, so every test ends by unloading it.
class CatalogueTest : public ::testing::Test {
 protected:
  void TearDown() override { UnloadCatalogue(); }
  test::TTempFolder Dir;
};

// Without a file for the full code, lang_lang is used: fr_be falls back to fr_fr.mo, and de_CH to
// de_de.mo in the second folder. The country is lowercased but the language is not, so FR finds
// nothing. With no file found, ActiveCatalogue is empty and TranslateText returns its input.
TEST_F(CatalogueTest, LoadOrderAndFallbacks) {
  std::string program = Dir / "bin", data = Dir / "share";
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(data);
  test::WriteFile(program + "/fr_fr.mo", test::MakeMo(kFrench));
  test::WriteFile(data + "/de_de.mo", test::MakeMo({{"Comics", "Comics DE"}}));
  const std::vector<std::string> folders = {program, data};
  struct Case {
    const char* name;
    TCountryInfo info;
    std::string catalogue;
    const char* comics;
  };
  const Case cases[] = {
      {"exact code", {"fr", "FR"}, program + "/fr_fr.mo", "Bandes dessinées"},
      {"only the language known", {"fr", "be"}, program + "/fr_fr.mo", "Bandes dessinées"},
      {"installed data folder", {"de", "CH"}, data + "/de_de.mo", "Comics DE"},
      {"built-in English", {"en", "gb"}, "", "Comics"},
      {"language code is not folded", {"FR", "be"}, "", "Comics"},
      {"empty", {}, "", "Comics"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadCatalogue(c.info, folders);
    EXPECT_EQ(ActiveCatalogue(), c.catalogue);
    EXPECT_EQ(TranslateText("Comics"), c.comics);
    EXPECT_EQ(TranslateText("Not there"), "Not there");
  }
}

// Catalogues made by msgfmt keep their header under the empty message id: an empty caption
// (a separator, a dialog without a title) must stay empty, not show the header.
TEST_F(CatalogueTest, EmptyTextStaysEmpty) {
  std::map<std::string, std::string> entries = kFrench;
  // A msgfmt-style header stored under the empty id.
  entries[""] = "Project-Id-Version: Brivell\nContent-Type: text/plain; charset=UTF-8\n";
  test::WriteFile(Dir / "fr_fr.mo", test::MakeMo(entries));
  LoadCatalogue({"fr", "FR"}, {Dir.Path()});
  ASSERT_EQ(ActiveCatalogue(), Dir / "fr_fr.mo");
  EXPECT_EQ(TranslateText(""), "");
  EXPECT_EQ(TranslateText("Comics"), "Bandes dessinées");
}

// A failing load throws and leaves no catalogue active, so the French one loaded first is gone too
// and text comes back untranslated.
TEST_F(CatalogueTest, DamagedCatalogueRaisesAndLeavesEnglish) {
  test::WriteFile(Dir / "fr_fr.mo", test::MakeMo(kFrench));
  LoadCatalogue({"fr", "fr"}, {Dir.Path()});
  // Twenty bytes that are not a valid catalogue.
  test::WriteFile(Dir / "it_it.mo",
                  {'n', 'o', 'p', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_THROW(LoadCatalogue({"it", "it"}, {Dir.Path()}), EBrivellError);
  EXPECT_EQ(ActiveCatalogue(), "");
  EXPECT_EQ(TranslateText("Comics"), "Comics");
}

// Constructing TConfig loads the catalogue. With no stored language it uses LANG, otherwise the
// stored code, and "en_gb" gives the built-in English.
TEST_F(CatalogueTest, StoredLanguageWinsAtStart) {
  test::WriteFile(Dir / "fr_fr.mo", test::MakeMo(kFrench));
  test::WriteFile(Dir / "de_de.mo", test::MakeMo({{"Comics", "Comics DE"}}));
  setenv("LANG", "fr_FR.UTF-8", 1);
  TConfigSetup setup{Dir / "db", true, {Dir.Path()}};
  {
    TConfig config(setup);  // nothing stored: the user's locale
    EXPECT_EQ(TranslateText("Comics"), "Bandes dessinées");
    config.setOption(opt::language, std::string("de_de"));
  }
  TConfig again(setup);
  EXPECT_EQ(TranslateText("Comics"), "Comics DE");
  again.setOption(opt::language, std::string("en_gb"));
  TConfig english(setup);
  EXPECT_EQ(TranslateText("Comics"), "Comics");
  unsetenv("LANG");
}

}  // namespace
}  // namespace brivell
