// Expected lines of aligned tables, written as cells and column widths.
#pragma once

#include <string>
#include <vector>

namespace klumo::testing {

// One line: each cell but the last filled up with blanks to its column's
// width (in bytes: the cells are ASCII), then a line break.
inline std::string row(const std::vector<size_t>& widths, const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    std::string c = cells[i];
    if (i + 1 < cells.size()) c.resize(widths.at(i), ' ');
    line += c;
  }
  return line + "\n";
}

}  // namespace klumo::testing
