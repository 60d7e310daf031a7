// brivell-cli gestures: the reader's gesture listener playing the example scripts through the
// simulator, and what it would send to the window.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace brivell::leap {
namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct TRun {
  int Status = -1;
  std::vector<std::string> Lines;
  std::string Err;
};

TRun RunCli(const testing::TTempDir& Dir, const std::string& Args) {
  const std::string cmd = "HOME=" + Quote(Dir / "home") + " " + Quote(BRIVELL_CLI) + " --db " +
                          Quote(Dir / "db") + " gestures " + Args + " >" + Quote(Dir / "out.txt") +
                          " 2>" + Quote(Dir / "err.txt");
  TRun run;
  const int raw = std::system(cmd.c_str());
  if (!WIFEXITED(raw)) return run;
  run.Status = WEXITSTATUS(raw);
  std::ifstream out(Dir / "out.txt"), err(Dir / "err.txt");
  for (std::string line; std::getline(out, line);) run.Lines.push_back(line);
  std::stringstream e;
  e << err.rdbuf();
  run.Err = e.str();
  return run;
}

// On an 800 x 600 screen, palms at y = 200 (the box's centre height) map to y = 300, and
// x millimetres to round((x + 117.5) / 235 * 800).
TEST(LeapGestures, CliPrintsWhatTheWindowWouldGet) {
  struct TCase {
    const char* Script;
    std::string First, Last;  // "" for no output at all
    size_t Moves;             // move lines between them
  };
  const TCase cases[] = {
      // Pressed at 60 mm, 40 moves to -60 mm and 15 frames held there (the same point again),
      // closed at -60 mm.
      {"flat-hand-drag.leap", "press 604 300", "release 196 300", 55},
      // 80 mm down to -40 mm, closed while moving on at -56 mm.
      {"fist-release.leap", "press 672 300", "release 209 300", 15},
      // -30 mm to 30 mm, then the hand is gone: released at (0, 0).
      {"hand-leaves.leap", "press 298 300", "release 0 0", 20},
      {"swipe-left.leap", "acNextPage", "acNextPage", 0},
      {"swipe-right.leap", "acPreviousPage", "acPreviousPage", 0},
      {"swipe-diagonal.leap", "", "", 0},
  };
  testing::TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    const TRun run =
        RunCli(dir, "--fast --screen 800x600 " + Quote(std::string(LEAP_SCRIPTS) + "/" + c.Script));
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    if (c.First.empty()) {
      EXPECT_TRUE(run.Lines.empty()) << run.Lines.front();
      continue;
    }
    ASSERT_FALSE(run.Lines.empty());
    EXPECT_EQ(run.Lines.front(), c.First);
    EXPECT_EQ(run.Lines.back(), c.Last);
    const size_t between = c.First == c.Last ? 0 : c.Moves;
    ASSERT_EQ(run.Lines.size(), (c.First == c.Last ? 1 : 2) + between);
    for (size_t i = 1; i + 1 < run.Lines.size(); ++i)
      EXPECT_EQ(run.Lines[i].rfind("move ", 0), 0u) << run.Lines[i];
  }
}

TEST(LeapGestures, CliRefusesABadScreenAndReportsABadScript) {
  testing::TTempDir dir;
  std::ofstream(dir / "bad.leap") << "frame\nwave\n";
  struct TCase {
    std::string Args;
    std::string Err;
  };
  const TCase cases[] = {
      {"--screen 800 x.leap", "brivell-cli: --screen takes WIDTHxHEIGHT in pixels\n"},
      {"--screen 0x600 x.leap", "brivell-cli: --screen takes WIDTHxHEIGHT in pixels\n"},
      {Quote(dir / "bad.leap"),
       "brivell-cli: Leap script " + dir / "bad.leap" + ", line 2: unknown line \"wave\"\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    const TRun run = RunCli(dir, c.Args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, c.Err);
    EXPECT_TRUE(run.Lines.empty());
  }
}

}  // namespace
}  // namespace brivell::leap
