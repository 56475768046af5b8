// quillon-config: the game maker's tool for configuration documents (encrypt, decrypt, ...).
//
// Each subcommand is one row of kSubcommands: a name, its usage line and the function that runs
// it with the arguments after the name. Exit codes: 0 done, 1 bad input (one line on stderr,
// nothing written), 2 a command line that cannot be used.
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "content/app.h"
#include "content/command_line.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/web.h"
#include "sdk/state.h"
#include "startup/agame_utils.h"
#include "startup/config_tool.h"
#include "startup/string_cipher.h"

namespace {

// Turns a plain document into its enciphered form and back, and hands the two inspection commands
// to functions defined elsewhere. main looks the first argument up in kSubcommands and calls that
// row's function with the rest. For encrypt and decrypt the path is parseCipherOptions,
// passPhrase, readInput, the cipher, then writeOutput, so output is touched only once everything
// before it has succeeded. Failures travel as UsageError or InputError up to main, which alone
// prints them and picks the exit code.
constexpr const char* kProgram = "quillon-config";

// A command line that cannot be used: printed with the usage, exit 2.
struct UsageError {
  std::string message;
};
// Bad input or an I/O failure: one line, exit 1.
struct InputError {
  std::string message;
};

// ---------------------------------------------------------------------------------------------
// Files

// "-" is standard input. A file must be a regular file; either is read up to a served
// document's cap.
std::string readInput(const std::string& path) {
  std::string data;
  ql::FileReadError why;
  if (path == "-") {
    if (!ql::readSmallStandardInput(ql::kWebDocumentLimit, data, &why))
      throw InputError{"cannot read standard input: " + why.reason};
    return data;
  }
  if (!ql::readSmallFile(path, ql::kWebDocumentLimit, data, &why))
    throw InputError{"cannot read " + path + ": " + why.reason};
  return data;
}

// Writes the whole result or nothing: a file goes through a temporary next to it and a rename,
// so a failure never leaves a half-written document (nor destroys the one already there).
void writeOutput(const std::optional<std::string>& path, const std::string& data) {
  if (!path || *path == "-") {
    if (std::fwrite(data.data(), 1, data.size(), stdout) != data.size() || std::fflush(stdout) != 0)
      throw InputError{"cannot write standard output"};
    return;
  }
  namespace fs = std::filesystem;
  const fs::path target(*path);
  const fs::path temp =
      target.parent_path() / (".tmp-" + target.filename().string() + "-" + std::to_string(::getpid()));
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) throw InputError{"cannot write " + *path + ": " + std::strerror(errno)};
  const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!written || !closed) {
    fs::remove(temp, ec);
    throw InputError{"cannot write " + *path};
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw InputError{"cannot write " + *path + ": " + ec.message()};
  }
}

// ---------------------------------------------------------------------------------------------
// The options shared by encrypt and decrypt

struct CipherOptions {
  std::string input;
  // Unset and "-" both mean standard output.
  std::optional<std::string> output;
  std::optional<std::string> passphraseFile;
  // Consulted only when no pass phrase file is given.
  std::optional<std::string> dataDir;
};

CipherOptions parseCipherOptions(const std::vector<std::string>& args) {
  CipherOptions o;
  bool haveInput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    if (a == "-o" || a == "--output") {
      o.output = value();
    } else if (a == "--passphrase-file") {
      o.passphraseFile = value();
    } else if (a == "--data-dir") {
      o.dataDir = value();
    } else if (a == "--passphrase" || a.rfind("--passphrase=", 0) == 0) {
      // Arguments show up in process lists and shell histories.
      throw UsageError{
          "the pass phrase is never given on the command line; use --passphrase-file FILE, "
          "the setting cipher_passphrase or QUILLON_CIPHER_PASSPHRASE"};
    } else if (a != "-" && a.size() > 1 && a[0] == '-') {
      throw UsageError{"unknown option '" + a + "'"};
    } else {
      if (haveInput) throw UsageError{"more than one input: '" + o.input + "' and '" + a + "'"};
      o.input = a;
      haveInput = true;
    }
  }
  if (!haveInput) throw UsageError{"no input given (a file, or - for standard input)"};
  return o;
}

// --passphrase-file, else the setting cipher_passphrase from the data folder's quillon.toml,
// else QUILLON_CIPHER_PASSPHRASE, else the build's default: the game's own order after the file.
std::string passPhrase(const CipherOptions& o) {
  if (o.passphraseFile) {
    std::string text = readInput(*o.passphraseFile);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) throw InputError{"the pass phrase file " + *o.passphraseFile + " is empty"};
    return text;
  }
  const std::string dir = o.dataDir ? *o.dataDir : quillon::defaultConfigDir();
  ql::settings().clear();
  try {
    ql::settings().loadFile(dir + "/quillon.toml");
  } catch (const ql::SettingsError& e) {
    throw InputError{std::string("settings: ") + e.what()};
  }
  return quillon::AGameUtils::Cipher_Passwords();
}

std::string inputName(const std::string& path) { return path == "-" ? "standard input" : path; }

int runEncrypt(const std::vector<std::string>& args) {
  const CipherOptions o = parseCipherOptions(args);
  if (o.passphraseFile && o.input == "-" && *o.passphraseFile == "-")
    throw UsageError{"the input and the pass phrase file cannot both be standard input"};
  const std::string key = passPhrase(o);
  const std::string plain = readInput(o.input);
  writeOutput(o.output, quillon::StringCipher::Encrypt(plain, key) + "\n");
  return 0;
}

int runDecrypt(const std::vector<std::string>& args) {
  const CipherOptions o = parseCipherOptions(args);
  if (o.passphraseFile && o.input == "-" && *o.passphraseFile == "-")
    throw UsageError{"the input and the pass phrase file cannot both be standard input"};
  const std::string key = passPhrase(o);
  const std::string text = readInput(o.input);
  std::string plain;
  try {
    plain = quillon::StringCipher::Decrypt(text, key);
  } catch (const quillon::CipherError& e) {
    throw InputError{inputName(o.input) + ": " + e.what()};
  }
  writeOutput(o.output, plain);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The subcommands

struct Subcommand {
  const char* name;
  const char* usage;  // arguments after the name
  const char* summary;
  // The returned value becomes the process's exit code. args excludes the subcommand's own name.
  int (*run)(const std::vector<std::string>& args);
};

const Subcommand kSubcommands[] = {
    {"encrypt", "(FILE | -) [-o OUT] [--passphrase-file FILE] [--data-dir DIR]",
     "encrypt a plain document (or any text) with the configuration cipher", runEncrypt},
    {"decrypt", "(FILE | -) [-o OUT] [--passphrase-file FILE] [--data-dir DIR]",
     "decrypt an encrypted document back to its plain text", runDecrypt},
    {"check", quillon::kConfigCheckUsage, "report what the game would find wrong in a document, row by row",
     quillon::runConfigCheck},
    {"dump", quillon::kConfigDumpUsage, "print as JSON the SDK state after parsing documents in order",
     quillon::runConfigDump},
};

const char* const kUsage = "COMMAND [ARGS]";

quillon::cli::ManInfo manInfo() {
  quillon::cli::ManInfo m;
  m.section = 1;
  m.summary = "encrypt, decrypt, check and dump the game's configuration documents";
  m.description =
      "FILE - reads standard input; output goes to standard output unless -o OUT is given. The pass phrase "
      "comes from --passphrase-file FILE, else the setting cipher_passphrase in DIR/quillon.toml (DIR: "
      "--data-dir, else the game's settings folder), else the environment variable QUILLON_CIPHER_PASSPHRASE, "
      "else the build's default. It is never an argument.";
  m.sections = {{"Exit status", "0 done, 1 bad input (nothing written), 2 bad command line."}};
  return m;
}

// The subcommands are rows of the table; each reads the arguments after its name itself.
void declareCommands(quillon::cli::Program& program) {
  for (const auto& c : kSubcommands) {
    CLI::App* sub = program.app.add_subcommand(c.name, std::string(c.usage) + "\n      " + c.summary);
    sub->prefix_command();
    sub->set_help_flag();
  }
  program.app.require_subcommand(0, 1);
}

}  // namespace

int main(int argc, char** argv) {
  const quillon::sdk::StateOwner sdkState;  // this run's ad and configuration state
  namespace cli = quillon::cli;
  const std::vector<std::string> args(argv + 1, argv + argc);
  cli::Program program(kProgram, kUsage, manInfo());
  declareCommands(program);
  if (args.empty()) {
    std::fputs(cli::usageError(kProgram, kUsage, "no command given").c_str(), stderr);
    return 2;
  }
  const std::string& name = args[0];
  const Subcommand* command = nullptr;
  for (const auto& c : kSubcommands)
    if (name == c.name) command = &c;
  if (!command && name == "help") return cli::answerInfoFlags((program.help = true, program)).value_or(0);
  if (!command && (name.empty() || name[0] != '-')) {
    std::fputs(cli::usageError(kProgram, kUsage, "unknown command '" + name + "'").c_str(), stderr);
    return 2;
  }
  if (!command) {  // options before any command: --help, --version, --help-man
    if (const auto error = cli::parse(program, args)) {
      std::fputs(cli::usageError(kProgram, kUsage, *error).c_str(), stderr);
      return 2;
    }
    if (const auto code = cli::answerInfoFlags(program)) return *code;
    std::fputs(cli::usageError(kProgram, kUsage, "no command given").c_str(), stderr);
    return 2;
  }
  try {
    return command->run(std::vector<std::string>(args.begin() + 1, args.end()));
  } catch (const UsageError& e) {
    std::fputs(cli::usageError(std::string(kProgram) + " " + command->name, command->usage, e.message).c_str(), stderr);
    return 2;
  } catch (const InputError& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.message.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return 1;
  }
}
