/*
 * Checks how the reader's start-up options are read from the configuration store and then applied.
 * The fixture gives each test a database folder under its own temporary directory, plus Raw, which
 * runs SQL on that database directly so a test can plant rows the typed setters would never write.
 * One test compares the fields walked by VisitReaderOptions with kOptionTable. Two tests read
 * stored, default and unreadable values through ReadReaderOptions. The last builds a TReader and
 * checks that LoadSettings pushes the values into its pipeline, its driver and the global Lanczos
 * quality.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "brivellutils/Resample.h"
#include "config/Config.h"
#include "config/SQLiteDatabase.h"
#include "reader/QuietLoadWindow.h"
#include "reader/Reader.h"
#include "reader/ReaderOptions.h"
#include "reader/ResamplerChoice.h"

namespace brivell {
namespace {

class ReaderOptionsTest : public ::testing::Test {
 protected:
  // Every call gives the same path under Dir, so each TConfig built from it in one test opens the
  // same store.
  TConfigSetup Setup() const { return {Dir.Path() + "/db", false}; }
  // Runs SQL on the store's file behind its back, as another tool (or damage) would.
  static void Raw(TConfig& Config, const std::string& Sql) {
    // Opens a separate SQLite connection on the file named by DatabasePath, runs the whole script
    // and closes it before returning, so the TConfig under test reads the planted rows through its
    // own connection.
    const IDBConnection db =
        TDBSQLiteConnection::Create(JsonObjectOf({"databasename", Config.DatabasePath()}));
    db->RunScript(Sql);
    db->Close();
  }
  // Owned by the fixture, so the database folder lives exactly as long as one test.
  testing::TTempDir Dir;
};

// Every option the structs hold is one of the table's loading, pipeline or view options, and
// every such option is in the structs, except the two read where they are used.
TEST_F(ReaderOptionsTest, StructsHoldExactlyTheOptionsAppliedAtStart) {
  // Collects every key the visitor reports; a failed insert means one option is bound to two
  // fields, and the message names it.
  std::set<std::string> visited;
  TReaderOptions o;
  // The second argument is the struct field bound to the option; only the option's Key matters
  // here.
  VisitReaderOptions(o, [&](const auto& Option, auto&) {
    EXPECT_TRUE(visited.insert(Option.Key).second) << "twice: " << Option.Key;
  });
  std::set<std::string> expected;
  // Builds the expected set from the table: only options consumed by loading, the pipeline or the
  // view count, minus the three excluded below.
  for (const TOptionInfo& info : kOptionTable) {
    const bool applied = info.Consumer == TOptionConsumer::ocLoading ||
                         info.Consumer == TOptionConsumer::ocPipeline ||
                         info.Consumer == TOptionConsumer::ocView;
    const std::string key = info.Key;
    // Read where they are used: each page change, the open dialog, the thumbnail strip.
    if (applied && key != "zoomreset" && key != "lastopenfolder" && key != "thumbviewsize")
      expected.insert(key);
  }
  // Set equality fails both ways: on a struct field the table does not mark as applied, and on an
  // applied option no struct holds.
  EXPECT_EQ(visited, expected);
}

TEST_F(ReaderOptionsTest, StoredValuesDefaultsAndBounds) {
  // Five options are stored and everything else is left unset; the rectangle {5, 6, 700, 500}
  // passed below stands for the window's current bounds.
  TConfig config(Setup());
  config.setOption(opt::dblpage, true);
  config.setOption(opt::backcolor, TColor{0x123456});
  // Only the vertical position is stored, so the read bounds must take y from the store and x,
  // width and height from the rectangle passed in.
  config.setOption(opt::posy, 99);
  config.setOption(opt::folderrecursion, 7);
  config.setOption(opt::fullscreen, true);
  std::vector<std::string> errors;
  const TReaderOptions o = ReadReaderOptions(config, {5, 6, 700, 500}, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(o.Pipeline.FDblPage);
  EXPECT_EQ(o.View.FBackColor, TColor{0x123456});
  EXPECT_EQ(o.Loading.FFolderRecursion, 7);
  // The checks for fit, filter, shadow, auto-resume and cache size cover values this test never
  // stored, so they show what an empty store yields.
  EXPECT_EQ(o.Pipeline.FFit, 72);
  EXPECT_EQ(o.Pipeline.FFilter, 2);
  EXPECT_TRUE(o.Pipeline.FShadow2Pages);
  EXPECT_TRUE(o.Loading.FAutoResume);
  EXPECT_EQ(o.Pipeline.FCacheSize, 1);
  // Worked case: stored posy 99 replaces the passed 6, which gives {5, 99, 700, 500}.
  EXPECT_EQ(o.View.FBounds, (TWindowBounds{5, 99, 700, 500})) << "the others stay the window's";
  EXPECT_TRUE(o.View.FFullScreen);
  EXPECT_FALSE(o.View.FFullDesktop);
}

// What cannot be read keeps its default and is reported once; the rest is read as stored.
TEST_F(ReaderOptionsTest, UnreadableOptionsKeepTheirDefaults) {
  // One damage case: the SQL to plant, whether full screen is stored, and the error substrings
  // expected, in order.
  struct TCase {
    const char* Name;
    std::string Sql;
    bool FullScreen;
    std::vector<std::string> Errors;
  };
  // Each id is the option name with char(0) appended, the form these cases use to reach the row
  // read for that option. A value of the wrong type or range replaces the stored one.
  const TCase cases[] = {
      {"fit 300 is not a byte",
       "INSERT OR REPLACE INTO options (id, value) VALUES('fit' || char(0), 300)",
       false,
       {"Marshalling error"}},
      {"two bad rows, one message",
       "INSERT OR REPLACE INTO options (id, value) VALUES('fit' || char(0), 300);"
       "INSERT OR REPLACE INTO options (id, value) VALUES('cover' || char(0), 2.5)",
       false,
       {"Marshalling error"}},
      {"fulldesktop is not read in full screen",
       "INSERT OR REPLACE INTO options (id, value) VALUES('fulldesktop' || char(0), 2.5)",
       true,
       {}},
      {"fulldesktop is read otherwise",
       "INSERT OR REPLACE INTO options (id, value) VALUES('fulldesktop' || char(0), 2.5)",
       false,
       {"Marshalling error"}},
      {"no options table", "DROP TABLE options", false, {"no such table: options"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh folder per case, so rows planted by one case never reach the next.
    testing::TTempDir dir;
    TConfig config({dir.Path() + "/db", false});
    // scrollsize goes in through the typed setter before the damage, to show that readable options
    // still come through.
    config.setOption(opt::scrollsize, 77);
    config.setOption(opt::fullscreen, c.FullScreen);
    Raw(config, c.Sql);
    std::vector<std::string> errors;
    // An empty rectangle, because this test checks no position.
    const TReaderOptions o = ReadReaderOptions(config, {}, errors);
    // ASSERT ends the case before the loop below could index past the shorter list.
    ASSERT_EQ(errors.size(), c.Errors.size());
    for (size_t i = 0; i < errors.size(); ++i)
      EXPECT_NE(errors[i].find(c.Errors[i]), std::string::npos) << errors[i];
    EXPECT_EQ(o.Pipeline.FFit, 72) << "the default fit";
    EXPECT_FALSE(o.Pipeline.FCover);
    EXPECT_FALSE(o.View.FFullDesktop);
    // rfind with start 0 is a prefix test for DROP. With the table gone scrollsize cannot be read
    // either, so only the other cases check it.
    if (c.Sql.rfind("DROP", 0) != 0) {
      EXPECT_EQ(o.View.FScrollSize, 77) << "the readable rest";
    }
    // Reads the same store again after the failed reads; the call must not throw.
    EXPECT_NO_THROW(config.getShortcuts()) << "the store is usable again";
  }
}

// The reader applies the options to the code that uses them: the driver, the layout, the
// fit rules, the processing options, the scaling method and the cache window.
TEST_F(ReaderOptionsTest, ReaderAppliesLoadingAndPipelineOptions) {
  // A window that records nothing. Its three overrides keep the base's do-nothing behaviour.
  struct TNoWindow : test::TQuietLoadWindow {
    void DisplayPage(int32_t, bool) override {}
    void ShowLoadingError(const std::string&, bool) override {}
    bool RunPasswordDialog(std::string&) override { return false; }
  } window;
  TConfig config(Setup());
  // fit is stored as a byte. The value 9 comes back below as the raw fit option bits.
  config.setOption(opt::fit, uint8_t{9});
  // filter 7 is compared below with SetRessampler(7), the method the pipeline must end up holding.
  config.setOption(opt::filter, 7);
  config.setOption(opt::fitall, true);
  config.setOption(opt::dblpage, true);
  config.setOption(opt::cover, true);
  config.setOption(opt::forwardonepage, true);
  config.setOption(opt::japanesemode, true);
  config.setOption(opt::autocolor, true);
  config.setOption(opt::shadow2pages, false);
  config.setOption(opt::shadowcolor, TColor{0x0000FF});
  config.setOption(opt::cachesize, 4);
  config.setOption(opt::alphabeticsort, true);
  config.setOption(opt::autoresume, false);
  config.setOption(opt::lanczosquality, 4);
  // LanczosQuality is process-wide state. This guard sets it back to 1 when the test leaves, pass
  // or fail, so later tests start from that value.
  struct TRestore {
    ~TRestore() { SetLanczosQuality(1); }
  } restore;
  TReader reader(config, window, 1);
  // LoadSettings returns the list of read errors; none are expected from values written through
  // the setters.
  EXPECT_TRUE(reader.LoadSettings().empty());
  const TPipelineSettings s = reader.Pipeline().Settings();
  EXPECT_EQ(s.Geometry.FFitOptions.Bits, 9);
  EXPECT_TRUE(s.Geometry.FFitAll);
  EXPECT_EQ(s.Process.FResampler, SetRessampler(7));
  EXPECT_TRUE(s.Process.FAutoColors);
  EXPECT_FALSE(s.Process.FShadow);
  EXPECT_EQ(s.Process.FShadowColor, TColor{0x0000FF});
  EXPECT_TRUE(s.FJapaneseMode);
  EXPECT_TRUE(reader.Pipeline().FLayout.FDoublePage);
  EXPECT_TRUE(reader.Pipeline().FLayout.FCover);
  EXPECT_TRUE(reader.Pipeline().FLayout.FForwardOnePage);
  EXPECT_EQ(reader.Pipeline().FCacheSize, 4);
  EXPECT_TRUE(reader.Driver().FOptions.FAlphabeticSort);
  // Both the stored option and the driver's own accessor must report the sort.
  EXPECT_TRUE(reader.Driver().AlphabeticSort());
  EXPECT_FALSE(reader.Driver().FOptions.FAutoResume);
  EXPECT_EQ(LanczosQuality(), 4);

  // A damaged store's filter outside the sixteen keeps the method chosen so far.
  config.setOption(opt::filter, 99);
  // LoadSettings reports no error for the out-of-range filter either.
  EXPECT_TRUE(reader.LoadSettings().empty());
  EXPECT_EQ(reader.Pipeline().Settings().Process.FResampler, SetRessampler(7));
}

}  // namespace
}  // namespace brivell
