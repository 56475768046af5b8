// Data files: TOML documents read through named fields with defaults, every problem reported
// as "FILE: field: problem" (levels, missions, key bindings).
#pragma once

#include <climits>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace ql {

// A data file that cannot be read, or a field in it that is absent where required, of the wrong
// kind or out of range: "FILE: field: problem" ("FILE: problem" for the file as a whole).
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One table of a data file: the root or a table below it. Copies share the file and the record
// of which fields were read, so rejectUnread() can name a field nobody asked for (a typo).
class DataTable {
 public:
  const std::string& file() const;
  // The dotted path of a field for messages: "object[2].components[0].size".
  std::string path(std::string_view key) const;
  bool has(std::string_view key) const;

  std::string text(std::string_view key, std::string fallback) const;
  std::string requiredText(std::string_view key) const;
  double number(std::string_view key, double fallback, double min = -1e300, double max = 1e300) const;
  int integer(std::string_view key, int fallback, int min = INT_MIN, int max = INT_MAX) const;
  int requiredInteger(std::string_view key, int min = INT_MIN, int max = INT_MAX) const;
  bool flag(std::string_view key, bool fallback) const;
  // An array of numbers with minCount to maxCount entries; empty when absent.
  std::vector<double> numbers(std::string_view key, std::size_t minCount, std::size_t maxCount) const;
  glm::vec3 vec3(std::string_view key, glm::vec3 fallback) const;
  // An array of integers in [min, max]; empty when absent.
  std::vector<int> integers(std::string_view key, int min = INT_MIN, int max = INT_MAX) const;
  // An array of tables (inline or [[key]]); empty when absent.
  std::vector<DataTable> tables(std::string_view key) const;
  std::optional<DataTable> table(std::string_view key) const;

  // Throws DataError "FILE: field: problem" for a field of this table.
  [[noreturn]] void fail(std::string_view key, std::string_view problem) const;
  // Throws for the first field of this table that no getter read ("unknown field").
  void rejectUnread() const;

  struct Node;  // the parsed document, this table in it and its path

 private:
  friend DataTable parseData(std::string_view, std::string);
  explicit DataTable(std::shared_ptr<Node> node) : node_(std::move(node)) {}
  std::shared_ptr<Node> node_;
};

// The root table of a document (name is what messages call the file).
DataTable parseData(std::string_view text, std::string name);
// Reads and parses a file; a missing or unreadable file is "PATH: cannot open: reason".
DataTable loadDataFile(const std::string& path);

}  // namespace ql
