// brivell-cli [--db DIR] [--password TEXT] [--memory-budget MIB] COMMAND ARGS...
#include <climits>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "sources/PdfArchive.h"

namespace {

int Usage() {
  std::cerr << "usage: brivell-cli [--db DIR] [--password TEXT] [--memory-budget MIB] COMMAND "
               "ARGS...\ncommands:\n";
  for (const auto& c : brivell::cli::CliCommands())
    std::cerr << "  " << c.Name << ' ' << c.Usage << '\n';
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brivell::cli;
  brivell::RegisterPdfArchive();  // the renderer is looked for beside brivell-cli
  TCliOptions options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    // A flag given last, with no value after it, falls to the "--" branch below and prints usage.
    // --password fills the optional, so even an empty text counts as given.
    if ((arg == "--db" || arg == "--password") && i + 1 < argc) {
      (arg == "--db" ? options.DatabaseFolder : options.Password.emplace()) = argv[++i];
    } else if (arg == "--memory-budget" && i + 1 < argc) {
      // MiB of page bytes on the heap for this run, instead of the stored "memorybudget".
      const std::string value = argv[++i];
      char* end = nullptr;
      const long mib = std::strtol(value.c_str(), &end, 10);
      // Rejects an empty value, trailing characters such as "12x", negative numbers and values
      // above INT32_MAX.
      if (value.empty() || *end != '\0' || mib < 0 || mib > INT32_MAX) return Usage();
      options.MemoryBudget = int32_t(mib);
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      // The first argument not starting with "--" ends the global options and is taken as the
      // command name. Everything after it goes to the command unchanged.
      break;
    }
  }
  // No command name is left, so usage is printed with status 2.
  if (i >= argc) return Usage();
  const std::string name = argv[i++];
  const std::vector<std::string> args(argv + i, argv + argc);
  for (const auto& c : CliCommands()) {
    if (name != c.Name) continue;
    try {
      TCliSession session(options);
      // Close runs only after the command returns. An exception from the command or from Close is
      // reported and gives status 2, apart from a command's own 1.
      const int status = c.Run(session, args);
      session.Close();
      return status;
    } catch (const std::exception& e) {
      std::cerr << "brivell-cli: " << e.what() << std::endl;
      return 2;
    }
  }
  std::cerr << "brivell-cli: unknown command " << name << '\n';
  return Usage();
}
