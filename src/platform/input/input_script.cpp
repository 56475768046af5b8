// Scripted input: parsing the timed step file and running its steps in the input system.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/web.h"

namespace ql {

namespace {
// A quote counts only at the start of a word: "button:Big Jump" in quotes is one word, but quoting
// just the part after the colon splits at the space. An empty pair of quotes gives an empty word.
std::vector<std::string> splitWords(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::size_t j = i;
    if (line[i] == '"') {  // a quoted object or axis name may hold spaces
      j = line.find('"', i + 1);
      // An unclosed quote takes the rest of the line; i then passes the end and the loop stops.
      if (j == std::string_view::npos) j = line.size();
      words.emplace_back(line.substr(i + 1, j - i - 1));
      i = j + 1;
      continue;
    }
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    words.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// Axis values and pixels are floats: larger values would not convert.
constexpr double kMaxFloatInput = 1e9;

// A finite number (from_chars also reads "nan" and "inf", which no step can use).
bool parseNumber(const std::string& s, double& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto [p, ec] = std::from_chars(b, e, out);
  // The whole word must be used up, so "1.5s" fails because p stops at the "s".
  return ec == std::errc() && p == e && std::isfinite(out);
}
}  // namespace

// Reads one step per line as time, action and arguments, and throws InputScriptError at the first
// bad line. Axis and object names are not checked here, since they only matter when the step runs.
InputScript InputScript::parse(std::string_view text, const std::string& name) {
  InputScript script;
  script.name_ = name;
  int lineNo = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    // The last line needs no newline: the end of the text closes it.
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    start = nl + 1;
    ++lineNo;
    // A '#' outside quotes starts a comment.
    bool quoted = false;
    // Comments are cut before the words are split, so "#" works directly after a word, while one
    // inside a quoted name survives.
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == '#' && !quoted) {
        line = line.substr(0, i);
        break;
      }
    }
    // splitWords breaks only at spaces and tabs. The carriage return of a CRLF file would
    // otherwise stick to the last word and make "Space" an unknown key.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> w = splitWords(line);
    if (w.empty()) {
      if (nl == text.size()) break;
      continue;
    }
    // Always throws, so the code after a failed check can rely on it, as *key does below. The
    // message starts with the name and line, like "demo:3: missing action".
    auto fail = [&](const std::string& problem) {
      throw InputScriptError(name + ":" + std::to_string(lineNo) + ": " + problem);
    };
    InputStep step;
    // Steps are sorted by time below, so each keeps its own line number for messages at run time.
    step.line = lineNo;
    if (!parseNumber(w[0], step.time) || step.time < 0)
      fail("expected a time in seconds (a number from 0 up), got '" + w[0] + "'");
    if (w.size() < 2) fail("missing action");
    const std::string& action = w[1];
    // n counts the time and the action as well: need(4) asks for 2 arguments.
    auto need = [&](std::size_t n) {
      if (w.size() != n) fail("'" + action + "' takes " + std::to_string(n - 2) + " argument(s)");
    };
    if (action == "press" || action == "hold" || action == "release") {
      need(3);
      const std::string& subject = w[2];
      // Finding the prefix at position 0 means "starts with". The 7 is the length of "button:", so
      // "button:Jump" leaves "Jump".
      if (subject.rfind("button:", 0) == 0) {
        step.subject = subject.substr(7);
        if (step.subject.empty()) fail("empty button name");
        step.action = action == "press"  ? InputStep::Action::PressButton
                      : action == "hold" ? InputStep::Action::HoldButton
                                         : InputStep::Action::ReleaseButton;
      } else {
        auto key = keyFromName(subject);
        if (!key) fail("unknown key '" + subject + "'");
        step.key = *key;
        step.subject = subject;
        step.action = action == "press"  ? InputStep::Action::Press
                      : action == "hold" ? InputStep::Action::Hold
                                         : InputStep::Action::Release;
      }
    } else if (action == "axis") {
      need(4);
      step.subject = w[2];
      // "off" is not the same as 0: a value of 0 pins the axis at 0, while "off" lifts the
      // override so the devices drive it again.
      if (w[3] == "off") {
        step.action = InputStep::Action::AxisOff;
      } else {
        double v = 0;
        if (!parseNumber(w[3], v) || std::abs(v) > kMaxFloatInput)
          fail("expected an axis value or 'off', got '" + w[3] + "'");
        step.action = InputStep::Action::Axis;
        step.value = static_cast<float>(v);
      }
    } else if (action == "click") {
      need(3);
      step.action = InputStep::Action::Click;
      step.subject = w[2];
    } else if (action == "tap") {
      need(4);
      double x = 0, y = 0;
      if (!parseNumber(w[2], x) || !parseNumber(w[3], y) || std::abs(x) > kMaxFloatInput ||
          std::abs(y) > kMaxFloatInput)
        fail("expected pixel coordinates X Y");
      step.action = InputStep::Action::Tap;
      step.point = {static_cast<float>(x), static_cast<float>(y)};
    } else if (action == "wait") {
      need(4);
      step.action = InputStep::Action::Wait;
      step.subject = w[2];
      // This is the limit of the wait, counted from when the step falls due, not a fixed pause.
      if (!parseNumber(w[3], step.seconds) || step.seconds < 0)
        fail("expected the longest wait in seconds (a number from 0 up), got '" + w[3] + "'");
    } else if (action == "quit") {
      need(2);
      step.action = InputStep::Action::Quit;
    } else {
      fail("unknown action '" + action + "'");
    }
    script.steps_.push_back(std::move(step));
    if (nl == text.size()) break;
  }
  // Steps run in time order; equal times keep file order.
  std::stable_sort(script.steps_.begin(), script.steps_.end(),
                   [](const InputStep& a, const InputStep& b) { return a.time < b.time; });
  return script;
}

// The path doubles as the script name, so parse errors point to the file. A failed read throws the
// same exception type as a bad line.
InputScript InputScript::load(const std::string& path) {
  std::string text;
  FileReadError why;
  if (!readSmallFile(path, kMaxFileBytes, text, &why))
    throw InputScriptError(path + ": cannot read the input script: " + why.reason);
  return parse(text, path);
}

}  // namespace ql
