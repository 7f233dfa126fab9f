#include "text/tabwriter.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "text/utf8.h"

namespace klumo::text {

namespace {

constexpr std::size_t kGap = 6;

struct Cell {
  std::size_t begin;  // offset of the cell's text in the input
  std::size_t size;   // bytes
  std::size_t width;  // code points
};

class Aligner {
 public:
  explicit Aligner(std::string_view text) : text_(text) {
    out_.reserve(text.size() + text.size() / 4);
  }

  std::string run() {
    std::size_t cellStart = 0;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      const char ch = text_[i];
      if (ch != '\t' && ch != '\v' && ch != '\n' && ch != '\f') continue;
      addCell(cellStart, i);
      cellStart = i + 1;
      if (ch == '\n' || ch == '\f') {
        lineEnds_.push_back(cells_.size());
        // A line of one cell takes part in no column, so nothing after it
        // depends on what came before: write out what is held.
        if (ch == '\f' || lineEnds_.back() - lineStart(lineEnds_.size() - 1) == 1) flush(true);
      }
    }
    // The text after the last line break is a line without its break. Its
    // last cell counts even when empty, so "Env:\t" at the very end is
    // padded like the same line followed by a break.
    if (cellStart < text_.size() || cells_.size() > lineStart(lineEnds_.size())) {
      addCell(cellStart, text_.size());
      lineEnds_.push_back(cells_.size());
      flush(false);
    } else {
      flush(true);
    }
    return std::move(out_);
  }

 private:
  void addCell(std::size_t begin, std::size_t end) {
    cells_.push_back({begin, end - begin, runeCount(text_.substr(begin, end - begin))});
  }

  std::size_t lineStart(std::size_t line) const { return line == 0 ? 0 : lineEnds_[line - 1]; }
  // Cells of a line, minus one: the number of its tab-ended cells.
  std::ptrdiff_t columnsOf(std::size_t line) const {
    return static_cast<std::ptrdiff_t>(lineEnds_[line] - lineStart(line)) - 1;
  }

  // Writes every held line; the last one gets its line break only when it
  // had one.
  void flush(bool lastHasBreak) {
    lastHasBreak_ = lastHasBreak;
    format(0, lineEnds_.size());
    cells_.clear();
    lineEnds_.clear();
  }

  // Lines [line0, line1) all have cells in the columns whose widths are
  // known; find the blocks of the next column among them.
  void format(std::size_t line0, std::size_t line1) {
    const auto column = static_cast<std::ptrdiff_t>(widths_.size());
    for (std::size_t line = line0; line < line1; ++line) {
      if (column >= columnsOf(line)) continue;
      writeLines(line0, line);
      line0 = line;
      std::size_t width = 0;
      for (; line < line1 && column < columnsOf(line); ++line) {
        width = std::max(width, cells_[lineStart(line) + column].width + kGap);
      }
      widths_.push_back(width);
      format(line0, line);
      widths_.pop_back();
      line0 = line;
      if (line == line1) break;
    }
    writeLines(line0, line1);
  }

  void writeLines(std::size_t line0, std::size_t line1) {
    for (std::size_t line = line0; line < line1; ++line) {
      for (std::size_t c = lineStart(line), j = 0; c < lineEnds_[line]; ++c, ++j) {
        const Cell& cell = cells_[c];
        out_.append(text_.substr(cell.begin, cell.size));
        if (j < widths_.size()) out_.append(widths_[j] - cell.width, ' ');
      }
      if (line + 1 < lineEnds_.size() || lastHasBreak_) out_.push_back('\n');
    }
  }

  std::string_view text_;
  std::string out_;
  std::vector<Cell> cells_;
  std::vector<std::size_t> lineEnds_;  // per held line: the end of its cells in cells_
  std::vector<std::size_t> widths_;    // widths of the columns being formatted
  bool lastHasBreak_ = true;
};

}  // namespace

std::string alignColumns(std::string_view text) { return Aligner(text).run(); }

}  // namespace klumo::text
