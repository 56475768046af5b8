// The command lines of the four programs: one option table each (CLI11), worded one way.
//
// A program declares its options on a CLI::App made by makeApp, parses with parse, and prints
// its help with helpText and its man page with manPage, both made from the same table, so the
// help, the man page and the parser can never disagree. Errors read "PROGRAM: problem" with
// the option named ("unknown option '--x'", "--frames needs a value"), and every program
// answers --version with "PROGRAM VERSION" on its first line.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace quillon::cli {

// "quillon-config 0.2.0": the first line of every program's --version.
std::string versionLine(const std::string& program);
// versionLine, then the build's type and the licence.
std::string versionText(const std::string& program);

// What a man page says besides the options: its section (6 for the game, 1 for the tools), a
// one-line summary, the synopsis after the program's name, and extra sections (title, roff
// body written as plain paragraphs).
struct ManInfo {
  int section = 1;
  std::string summary;
  std::string synopsis;
  std::string description;
  std::vector<std::pair<std::string, std::string>> sections;
};

// A program's parser with the shared flags: -h/--help, --version and the hidden --help-man
// (the man page, used by the build). Options take their last value when given twice.
struct Program {
  std::string name;
  std::string usage;  // after "usage: NAME "
  ManInfo man;
  CLI::App app;
  bool help = false;
  bool version = false;
  bool manPage = false;
  Program(std::string name, std::string usage, ManInfo man);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
};

// Parses args (without argv[0]). A command line CLI11 refuses comes back as one line naming
// the option, in the house wording; nullopt when it parsed.
std::optional<std::string> parse(Program& program, const std::vector<std::string>& args);
std::optional<std::string> parse(Program& program, int argc, char** argv);

// The house wording of a CLI11 parse error.
std::string errorText(const CLI::ParseError& e);

// What every program prints for a command line it cannot use: "NAME: problem", its usage line
// and where the options are listed.
std::string usageError(const std::string& name, const std::string& usage, const std::string& problem);

// "usage: NAME USAGE", the options (and subcommands) with their descriptions.
std::string helpText(const Program& program);
// The same table as a roff man page.
std::string manPage(const Program& program);

// What a program does with --help, --version or --help-man once parsed: prints it to the
// standard output and returns 0; nullopt when none was given.
std::optional<int> answerInfoFlags(const Program& program);

}  // namespace quillon::cli
