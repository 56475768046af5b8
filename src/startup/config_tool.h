// The maker's configuration checks: "quillon-config check" and "quillon-config dump".
#pragma once

#include <string>
#include <vector>

namespace quillon {

// check FILE --stage local|account|global [--plain] [--passphrase-file FILE] [--data-dir DIR]
// Reads (or decrypts) one document and reports every problem the attribute table finds, with
// its row and attribute. Exit 0: the game can use it; 1: the game's parse would stop (the
// result line names the row), or the file cannot be read, decrypted or read as XML; 2: a
// command line that cannot be used.
int runConfigCheck(const std::vector<std::string>& args);

// dump FILE... [--stage local|account|global] [--plain] [--passphrase-file FILE] [--data-dir DIR]
// Parses the documents in order, the first in the given stage (local by default) and the next
// ones in whatever stage the game would then be in, and prints as JSON the SDK state after each.
// Exit 0 when every document parsed, 1 when one could not be read or its parse stopped (the
// JSON still shows the state and the error), 2 for a bad command line.
int runConfigDump(const std::vector<std::string>& args);

// Usage lines for the program's subcommand table.
inline constexpr const char* kConfigCheckUsage =
    "FILE --stage local|account|global [--plain] [--passphrase-file FILE] [--data-dir DIR]";
inline constexpr const char* kConfigDumpUsage =
    "FILE... [--stage local|account|global] [--plain] [--passphrase-file FILE] [--data-dir DIR]";

}  // namespace quillon
