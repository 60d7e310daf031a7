/*
 * Builds the brivell-cli command table: each command's run function is declared here and paired
 * with its name and usage text in one static vector, which CliCommands hands out by reference. The
 * table is built on the first call and then shared for the life of the process, and its order is
 * the help order.
 */
#include "cli/CliCommands.h"

namespace brivell::cli {

// Each function is defined in its own file, and its signature must match TCliCommandFn exactly so
// that the table can store its address.
int RunList(TCliSession& Session, const std::vector<std::string>& Args);
int RunSpreads(TCliSession& Session, const std::vector<std::string>& Args);
int RunRender(TCliSession& Session, const std::vector<std::string>& Args);
int RunHistory(TCliSession& Session, const std::vector<std::string>& Args);
int RunBookmarks(TCliSession& Session, const std::vector<std::string>& Args);
int RunBookmark(TCliSession& Session, const std::vector<std::string>& Args);
int RunClearHistory(TCliSession& Session, const std::vector<std::string>& Args);
int RunLeap(TCliSession& Session, const std::vector<std::string>& Args);
int RunGestures(TCliSession& Session, const std::vector<std::string>& Args);
int RunSave(TCliSession& Session, const std::vector<std::string>& Args);
int RunThumbnail(TCliSession& Session, const std::vector<std::string>& Args);
int RunOptions(TCliSession& Session, const std::vector<std::string>& Args);
int RunOption(TCliSession& Session, const std::vector<std::string>& Args);
int RunShortcuts(TCliSession& Session, const std::vector<std::string>& Args);

const std::vector<TCliCommand>& CliCommands() {
  // A function-local static is initialized once, and thread-safely since C++11, so every caller
  // gets the same entries. An empty usage string lists no arguments in the help.
  static const std::vector<TCliCommand> commands = {
      {"list", RunList, "PATH..."},
      {"spreads", RunSpreads, "[--double] [--cover] [--forward] PATH..."},
      {"render", RunRender,
       "--view WxH [--filter N] [--fit BYTE] [--fit-all] [--zoom Z] [--double] [--cover] "
       "[--forward] [--japanese] "
       "[--auto-color] [--no-shadow] [--shadow-color 0xBBGGRR] [--auto-background] [--back-color "
       "0xBBGGRR] "
       "[--page N] -o OUT.png PATH..."},
      {"save", RunSave, "[--page N] [--filter-index K] -o OUT PATH..."},
      {"thumbnail", RunThumbnail, "[--page N] -o OUT.png PATH..."},
      {"history", RunHistory, ""},
      {"bookmarks", RunBookmarks, ""},
      {"bookmark", RunBookmark, "add [--page N] PATH... | delete COMIC PAGE"},
      {"clear-history", RunClearHistory, ""},
      {"options", RunOptions, ""},
      {"option", RunOption, "get KEY | set KEY VALUE"},
      {"shortcuts", RunShortcuts, ""},
      {"leap", RunLeap, "[--library PATH] [--fast] [SCRIPT]"},
      {"gestures", RunGestures, "[--library PATH] [--fast] [--screen WxH] [SCRIPT]"},
  };
  return commands;
}

}  // namespace brivell::cli
