// Writing changed settings back into the user's TOML file: edits in place, checked, then an
// atomic replace (temporary file in the same folder, renamed over the old one).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace ql {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxSettingsFileBytes = 1u << 20;

bool isBareKey(const std::string& k) {
  return !k.empty() &&
         std::all_of(k.begin(), k.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

std::string keyText(const std::string& segment) { return isBareKey(segment) ? segment : tomlString(segment); }

// A value of the file: the node, the last segment of its key, the table holding it.
struct Entry {
  const toml::node* value = nullptr;
  toml::source_region key;
  const toml::table* parent = nullptr;
};

struct Doc {
  std::map<std::string, Entry> values;               // flattened key -> its value in the file
  std::map<std::string, const toml::table*> tables;  // flattened key -> a table
};

void index(const toml::table& table, const std::string& prefix, Doc& doc) {
  for (const auto& [k, v] : table) {
    const std::string key = prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
    if (const auto* t = v.as_table()) {
      doc.tables[key] = t;
      index(*t, key, doc);
    } else {
      doc.values[key] = Entry{&v, k.source(), &table};
    }
  }
}

// The text split at line ends, with each line's byte offset.
struct Lines {
  const std::string& text;
  std::vector<std::size_t> starts;  // starts[i]: offset of line i + 1
  explicit Lines(const std::string& t) : text(t) {
    starts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') starts.push_back(i + 1);
  }
  std::size_t lineCount() const { return starts.size(); }
  // The line's text without its line end.
  std::string line(std::size_t n) const {
    const std::size_t b = starts[n - 1];
    std::size_t e = n < starts.size() ? starts[n] - 1 : text.size();
    if (e > b && text[e - 1] == '\r') --e;
    return text.substr(b, e - b);
  }
  // Offset of the start of line n + 1 (after line n's end), or the text's end.
  std::size_t afterLine(std::size_t n) const { return n < starts.size() ? starts[n] : text.size(); }
  // Byte offset of a source position (columns count code points, from 1).
  std::size_t offset(const toml::source_position& p) const {
    std::size_t at = starts[p.line - 1];
    for (std::uint32_t col = 1; col < p.column && at < text.size() && text[at] != '\n'; ++col) {
      ++at;
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
  }
};

struct Edit {
  std::size_t begin, end;
  std::string text;
  int order;
};

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

[[noreturn]] void refuse(const std::string& name, const std::string& problem) {
  throw SettingsError(name + ": " + problem);
}

toml::table parseOrRefuse(const std::string& text, const std::string& name) {
  try {
    return toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    const auto& where = e.source().begin;
    throw SettingsError(name + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " +
                        std::string(e.description()));
  }
}

// The value text of a change as the settings hold it once read back; refuses text that is not
// exactly one plain value (a second line with a key or a table of its own, say).
std::string checkedValue(const SettingsChange& c, const std::string& name) {
  const std::string line = "v = " + *c.tomlValue + "\n";
  toml::table t;
  try {
    t = toml::parse(line);
  } catch (const toml::parse_error&) {
    refuse(name, "'" + *c.tomlValue + "' is not a TOML value for " + c.key);
  }
  if (t.size() != 1 || !t.contains("v") || t["v"].is_table())
    refuse(name, "'" + *c.tomlValue + "' is not a single TOML value for " + c.key);
  Settings s;
  s.loadText(line, name);
  return s.getString("v");
}

std::map<std::string, std::string> flatValues(const std::string& text, const std::string& name) {
  Settings s;
  s.loadText(text, name);
  std::map<std::string, std::string> out;
  for (const std::string& k : s.keysWithPrefix("")) out[k] = s.getString(k);
  return out;
}

// A table opened by a [header] line of its own (not one made by dotted keys or an inline table).
bool hasHeader(const Lines& lines, const toml::table& table) {
  if (table.is_inline()) return false;
  const auto& b = table.source().begin;
  if (b.line == 0 || b.line > lines.lineCount()) return false;
  const std::size_t at = lines.offset(b);
  return at < lines.text.size() && lines.text[at] == '[';
}

std::string parentOf(const std::string& key) {
  const auto d = key.rfind('.');
  return d == std::string::npos ? "" : key.substr(0, d);
}

}  // namespace

std::string tomlString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string editSettingsText(const std::string& text, const std::vector<SettingsChange>& changes,
                             const std::string& name) {
  const toml::table root = parseOrRefuse(text, name);
  Doc doc;
  index(root, "", doc);
  const Lines lines(text);
  const std::string newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const bool openLast = !text.empty() && text.back() != '\n';  // the last line has no line end

  std::map<std::string, std::string> expected = flatValues(text, name);
  std::vector<Edit> edits;
  std::map<std::size_t, std::string> insertAt;   // new lines by the offset they go in at
  std::map<std::string, std::string> newTables;  // new [table]s at the end: their lines
  std::vector<std::string> tableOrder;
  int order = 0;
  auto insert = [&](std::size_t at, const std::string& line) {
    std::string& block = insertAt[at];
    if (at == text.size() && openLast && block.empty()) block += newline;
    block += line + newline;
  };

  for (const SettingsChange& c : changes) {
    if (c.key.empty() || c.key.front() == '.' || c.key.back() == '.' || c.key.find("..") != std::string::npos)
      refuse(name, "'" + c.key + "' is not a setting's name");
    if (doc.tables.count(c.key)) refuse(name, c.key + " is a table, not a value");
    const auto found = doc.values.find(c.key);
    if (!c.tomlValue) {
      expected.erase(c.key);
      if (found == doc.values.end()) continue;
      // The key's lines go, when the key has them to itself.
      const Entry& e = found->second;
      const auto keyLine = e.key.begin.line;
      const auto endLine = e.value->source().end.line;
      const std::string before = lines.line(keyLine).substr(0, lines.offset(e.key.begin) - lines.starts[keyLine - 1]);
      const std::size_t valueEnd = lines.offset(e.value->source().end);
      const std::string after = trimmed(text.substr(valueEnd, lines.afterLine(endLine) - valueEnd));
      const bool alone = before.find_first_of("{,=[") == std::string::npos && (after.empty() || after[0] == '#') &&
                         !e.parent->is_inline();
      if (!alone) refuse(name, "cannot take " + c.key + " out: it shares its line with other settings");
      edits.push_back({lines.starts[keyLine - 1], lines.afterLine(endLine), "", order++});
      continue;
    }
    expected[c.key] = checkedValue(c, name);
    if (found != doc.values.end()) {
      const auto& region = found->second.value->source();
      edits.push_back({lines.offset(region.begin), lines.offset(region.end), *c.tomlValue, order++});
      continue;
    }
    const std::string parent = parentOf(c.key);
    const std::string leaf = parent.empty() ? c.key : c.key.substr(parent.size() + 1);
    const std::string assignment = keyText(leaf) + " = " + *c.tomlValue;
    // After the last key of the same table that has lines of its own, with its dotted prefix.
    const Entry* sibling = nullptr;
    for (const auto& [k, e] : doc.values) {
      if (parentOf(k) != parent || e.parent->is_inline()) continue;
      if (!sibling || e.value->source().end.line > sibling->value->source().end.line) sibling = &e;
    }
    if (sibling) {
      const auto keyLine = sibling->key.begin.line;
      const std::string prefix =
          lines.line(keyLine).substr(0, lines.offset(sibling->key.begin) - lines.starts[keyLine - 1]);
      insert(lines.afterLine(sibling->value->source().end.line), prefix + assignment);
      continue;
    }
    if (parent.empty()) {
      // A top-level key: before the first table header, else at the end.
      std::size_t at = text.size();
      for (std::size_t n = 1; n <= lines.lineCount(); ++n)
        if (trimmed(lines.line(n)).rfind('[', 0) == 0) {
          at = lines.starts[n - 1];
          break;
        }
      insert(at, assignment);
      continue;
    }
    const auto table = doc.tables.find(parent);
    if (table != doc.tables.end() && hasHeader(lines, *table->second)) {
      insert(lines.afterLine(table->second->source().begin.line), assignment);
      continue;
    }
    if (!newTables.count(parent)) tableOrder.push_back(parent);
    newTables[parent] += assignment + newline;
  }

  for (auto& [at, block] : insertAt) edits.push_back({at, at, block, order++});
  if (!tableOrder.empty()) {
    std::string tail = openLast ? newline : "";
    for (const std::string& t : tableOrder) {
      std::string header;
      std::size_t start = 0;
      for (;;) {
        const auto d = t.find('.', start);
        header += (header.empty() ? "" : ".") + keyText(t.substr(start, d == std::string::npos ? d : d - start));
        if (d == std::string::npos) break;
        start = d + 1;
      }
      if (!text.empty() || !tail.empty()) tail += newline;  // a blank line before each new table
      tail += "[" + header + "]" + newline + newTables[t];
    }
    edits.push_back({text.size(), text.size(), tail, order++});
  }

  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.begin != b.begin ? a.begin > b.begin : a.order > b.order; });
  std::string out = text;
  for (const Edit& e : edits) out.replace(e.begin, e.end - e.begin, e.text);

  // The new text must read back as the old settings with exactly these changes.
  std::map<std::string, std::string> got;
  try {
    got = flatValues(out, name);
  } catch (const SettingsError& e) {
    refuse(name, std::string("the changed settings would not read back (") + e.what() + ")");
  }
  if (got != expected) {
    std::string which;
    for (const SettingsChange& c : changes) {
      const auto g = got.find(c.key);
      const auto x = expected.find(c.key);
      if ((g == got.end()) != (x == expected.end()) || (g != got.end() && g->second != x->second))
        which += (which.empty() ? "" : ", ") + c.key;
    }
    refuse(name, "cannot place " + (which.empty() ? std::string("the changes") : which) +
                     " in the file's layout without changing other settings");
  }
  return out;
}

SettingsWriteResult writeSettingsFile(const std::string& path, const std::vector<SettingsChange>& changes) {
  auto fail = [&](const std::string& problem) {
    SettingsWriteResult r;
    r.ok = false;
    r.error = problem.rfind(path, 0) == 0 ? problem : path + ": " + problem;
    log::error("settings not saved: " + r.error);
    return r;
  };
  std::string text;
  FileReadError why;
  if (!readSmallFile(path, kMaxSettingsFileBytes, text, &why) && !why.missing)
    return fail("cannot read settings: " + why.reason);
  std::string out;
  try {
    out = editSettingsText(text, changes, path);
  } catch (const SettingsError& e) {
    return fail(e.what());
  }
  if (out == text) return {};  // nothing changes (a missing file stays missing)

  // A link keeps pointing at the file it names: that file is the one replaced.
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) return fail("cannot follow the link: " + ec.message());
  }
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::create_directories(folder, ec);
  if (ec) return fail("cannot make the folder " + folder.string() + ": " + ec.message());

  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail("cannot write in " + folder.string() + ": " + std::strerror(errno));
  auto abandon = [&](const std::string& problem) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(problem);
  };
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon(std::string("cannot write: ") + std::strerror(n < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) return abandon(std::string("cannot set the file's mode: ") + std::strerror(errno));
  if (::fsync(fd) != 0) return abandon(std::string("cannot write: ") + std::strerror(errno));
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(std::string("cannot write: ") + std::strerror(err));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(std::string("cannot replace the file: ") + std::strerror(err));
  }
  // The rename reaches the disk with the folder.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace ql
