#include "cli/CliCommands.h"

namespace brivell::cli {

int RunList(TCliSession& Session, const std::vector<std::string>& Args);

const std::vector<TCliCommand>& CliCommands() {
  static const std::vector<TCliCommand> commands = {
      {"list", RunList, "PATH..."},
  };
  return commands;
}

}  // namespace brivell::cli
