// The programs' shared command-line layer over CLI11: version lines, the house wording of
// errors, and the help text and man page made from one option table.
#include "content/command_line.h"

#include <fmt/format.h>

#include <cstdio>

#include "build_config.h"

namespace quillon::cli {

// One line without a newline, because manPage puts it inside a quoted .TH field while versionText
// adds its own line end.
std::string versionLine(const std::string& program) { return program + " " + QUILLON_VERSION; }

std::string versionText(const std::string& program) {
  return versionLine(program) + "\n" + "Quillon " + QUILLON_VERSION + " (" + QUILLON_BUILD_TYPE +
         " build), under the MIT licence.\n";
}

// The app is built from the members man and name, not from the parameters, which have already been
// moved from. Both must therefore stay declared before app in the class.
Program::Program(std::string n, std::string u, ManInfo m)
    : name(std::move(n)), usage(std::move(u)), man(std::move(m)), app(man.summary, name) {
  app.set_help_flag();  // our own, so help is printed our way
  // CLI11 copies these defaults into an option when it is added, so this must come before every
  // add_flag and add_option. A repeated option then takes its last value instead of failing.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("-h,--help", help, "print this help and exit");
  app.add_flag("--version", version, "print the version and exit");
  // The empty group hides the flag: shown() skips such options, so neither the help nor the man
  // page lists it.
  app.add_flag("--help-man", manPage, "print the man page (roff) and exit")->group("");
}

// Rewords two kinds of CLI11 error by picking the argument's name out of the message text, so it
// depends on CLI11's wording. Anything else passes through unchanged.
std::string errorText(const CLI::ParseError& e) {
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    // "The following argument was not expected: --x" / "...arguments were not expected: --x -y"
    std::string rest = what.substr(what.find(':') + 1);
    rest.erase(0, rest.find_first_not_of(' '));
    const std::string first = rest.substr(0, rest.find(' '));
    // A lone "-" counts as an argument, not an option.
    if (!first.empty() && first[0] == '-' && first.size() > 1) return fmt::format("unknown option '{}'", first);
    return fmt::format("unexpected argument '{}'", first);
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    // CLI11 names the option first ("--frames: 1 required TEXT missing") or last ("... to --frames").
    for (const char* marker : {" to ", ""}) {
      // The first pass takes what follows the last " to ", the second what precedes the first
      // colon. "--frames: 1 required TEXT missing" has no " to ", so the first pass leaves the
      // name empty and the second finds "--frames".
      std::string name;
      if (*marker) {
        const auto at = what.rfind(marker);
        if (at != std::string::npos) name = what.substr(at + 4);
      } else {
        name = what.substr(0, what.find(':'));
      }
      while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
      // Only a single dashed word is accepted as a name, so a piece of ordinary sentence falls
      // through to the full message.
      if (!name.empty() && name[0] == '-' && name.find(' ') == std::string::npos)
        return fmt::format("{} needs a value", name);
    }
  }
  return what;
}

// Returns nothing on success, otherwise the bare problem text, without program name or usage. Help
// and version are plain flags here, so CLI11 does not throw for them; answerInfoFlags acts on them
// afterwards.
std::optional<std::string> parse(Program& program, const std::vector<std::string>& args) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    program.app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    return errorText(e);
  }
  return std::nullopt;
}

std::optional<std::string> parse(Program& program, int argc, char** argv) {
  // Skips the program name in argv[0], so argc must be at least 1.
  return parse(program, std::vector<std::string>(argv + 1, argv + argc));
}

namespace {

bool isFlag(const CLI::Option* o) { return o->get_expected_max() == 0; }

// "-o, --output OUT" as the help and the man page show it.
std::string optionNames(const CLI::Option* o) {
  std::string names;
  for (const auto& s : o->get_snames()) names += (names.empty() ? "-" : ", -") + s;
  for (const auto& l : o->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
  // A positional has no dashed names, so the loops above add nothing and its plain name is used.
  if (!o->nonpositional()) names = o->get_name(true);
  return names;
}

std::string valueName(const CLI::Option* o) {
  if (isFlag(o)) return "";
  std::string t = o->get_type_name();
  return t.empty() ? "VALUE" : t;
}

// The pointers belong to the app and are valid only while it lives.
std::vector<const CLI::Option*> shown(const CLI::App& app, bool positional) {
  return app.get_options(
      [positional](const CLI::Option* o) { return !o->get_group().empty() && o->nonpositional() != positional; });
}

std::vector<const CLI::App*> subcommands(const CLI::App& app) {
  // The filter matters: without one CLI11 returns only the subcommands given on the command line,
  // and a plain --help would list none.
  return app.get_subcommands([](const CLI::App*) { return true; });
}

void optionLines(std::string& out, const CLI::App& app, const std::string& indent) {
  for (const bool positional : {true, false})
    for (const CLI::Option* o : shown(app, positional)) {
      std::string head = optionNames(o);
      if (o->nonpositional() && !isFlag(o)) head += " " + valueName(o);
      // Descriptions start at column 24. With an indent of 2, a head of 21 characters still fits
      // and leaves one space; at 22 the description moves to the next line, behind 24 blanks.
      if (head.size() + indent.size() < 24)
        out += fmt::format("{}{:<{}}{}\n", indent, head, 24 - indent.size(), o->get_description());
      else out += fmt::format("{}{}\n{:24}{}\n", indent, head, "", o->get_description());
    }
}

// roff text: backslashes and hyphens escaped, no line starting with a control character.
std::string roff(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    // The \& prints nothing but keeps roff from reading the line as a request: ".a-b" becomes
    // "\&.a\-b".
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
    lineStart = c == '\n';
  }
  return out;
}

void manOptions(std::string& out, const CLI::App& app) {
  for (const bool positional : {true, false})
    for (const CLI::Option* o : shown(app, positional)) {
      // .TP takes the next line as the tag and what follows as its indented text, so the names and
      // value must stay on one line.
      out += ".TP\n";
      if (positional) out += "\\fI" + roff(optionNames(o)) + "\\fR\n";
      else if (isFlag(o)) out += "\\fB" + roff(optionNames(o)) + "\\fR\n";
      else out += "\\fB" + roff(optionNames(o)) + "\\fR \\fI" + roff(valueName(o)) + "\\fR\n";
      out += roff(o->get_description()) + "\n";
    }
}

std::string upper(std::string s) {
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string usageError(const std::string& name, const std::string& usage, const std::string& problem) {
  const std::string program = name.substr(0, name.find(' '));  // "quillon-config check" -> quillon-config
  return fmt::format("{0}: {1}\nusage: {0} {2}\nRun '{3} --help' for the options.\n", name, problem, usage, program);
}

std::string helpText(const Program& p) {
  std::string out = fmt::format("usage: {} {}\n", p.name, p.usage);
  if (!p.man.summary.empty()) out += p.man.summary + "\n";
  const auto subs = subcommands(p.app);
  if (!subs.empty()) {
    out += "\ncommands:\n";
    for (const CLI::App* s : subs) {
      // The description goes out raw, so one of the form "USAGE\n  SUMMARY" puts the usage beside
      // the name and the summary on its own indented line.
      out += fmt::format("  {} {}\n", s->get_name(), s->get_description());
      optionLines(out, *s, "    ");
    }
  }
  out += "\noptions:\n";
  optionLines(out, p.app, "  ");
  if (!p.app.get_footer().empty()) out += "\n" + p.app.get_footer() + "\n";
  return out;
}

std::string manPage(const Program& p) {
  std::string out;
  // The empty third field is the date; it holds the place so that version and manual title land in
  // the right fields.
  out += fmt::format(".TH {} {} \"\" \"{}\" \"{}\"\n", upper(roff(p.name)), p.man.section, roff(versionLine(p.name)),
                     p.man.section == 6 ? "Games Manual" : "User Commands");
  out += ".SH NAME\n" + roff(p.name) + " \\- " + roff(p.man.summary) + "\n";
  out += ".SH SYNOPSIS\n.B " + roff(p.name) + "\n" + roff(p.usage) + "\n";
  if (!p.man.description.empty()) out += ".SH DESCRIPTION\n" + roff(p.man.description) + "\n";
  const auto subs = subcommands(p.app);
  if (!subs.empty()) {
    out += ".SH COMMANDS\n";
    for (const CLI::App* s : subs) {
      // A description of "USAGE\n  SUMMARY" shows its usage line after the name, then the summary.
      const std::string d = s->get_description();
      const auto nl = d.find('\n');
      out += ".SS " + roff(s->get_name()) + "\n";
      if (nl == std::string::npos) {
        out += roff(d) + "\n";
      } else {
        std::string summary = d.substr(nl + 1);
        // Leading blanks would make roff break the line and indent the text.
        summary.erase(0, summary.find_first_not_of(' '));
        out += ".B " + roff(s->get_name()) + "\n" + roff(d.substr(0, nl)) + "\n.br\n" + roff(summary) + "\n";
      }
      manOptions(out, *s);
    }
  }
  out += ".SH OPTIONS\n";
  manOptions(out, p.app);
  for (const auto& [title, body] : p.man.sections) {
    out += ".SH " + upper(roff(title)) + "\n";
    // Paragraphs are separated by empty lines.
    std::string para;
    std::size_t start = 0;
    // With <= an empty body still makes one pass. For "a\n\nb" the first paragraph ends at 1,
    // start becomes 3, and the second runs to the end and breaks the loop.
    while (start <= body.size()) {
      const auto end = body.find("\n\n", start);
      para = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
      out += roff(para) + "\n.PP\n";
      if (end == std::string::npos) break;
      start = end + 2;
    }
  }
  out += ".SH SEE ALSO\n";
  bool first = true;
  for (const char* other : {"quillon", "quillon-config", "quillon-server", "quillon-adsim"}) {
    // The page leaves itself out. As that may be the first entry, the comma depends on the flag
    // and not on the position in the list.
    if (p.name == other) continue;
    out += fmt::format("{}\\fB{}\\fR({})", first ? "" : ", ", roff(other), std::string(other) == "quillon" ? 6 : 1);
    first = false;
  }
  out += "\n";
  return out;
}

// Returns the exit code once a flag has been answered, or nothing when the program should carry
// on. If several are set, the man page wins over the version, and the version over help.
std::optional<int> answerInfoFlags(const Program& p) {
  std::string text;
  if (p.manPage) text = manPage(p);
  else if (p.version) text = versionText(p.name);
  else if (p.help) text = helpText(p);
  else return std::nullopt;
  std::fputs(text.c_str(), stdout);
  // Output is buffered, so a full disk may show only at the flush; it then gives exit code 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace quillon::cli
