#pragma once
// The brivell-cli command table. A command is one function in its own file, declared in
// CliCommands.cpp next to its line in the table.

#include <string>
#include <vector>

#include "cli/CliSession.h"

namespace brivell::cli {

// Runs with the arguments after the command name; returns the exit status.
using TCliCommandFn = int (*)(TCliSession& Session, const std::vector<std::string>& Args);

struct TCliCommand {
  const char* Name;
  TCliCommandFn Run;
  const char* Usage;  // arguments, for the help text
};

// Every command, in help order.
const std::vector<TCliCommand>& CliCommands();

}  // namespace brivell::cli
