// The column aligner behind every table and detail view: an elastic tab-stop
// writer. Tab-separated cells of consecutive lines form columns; each column
// block is as wide as its widest cell plus a gap, filled with spaces.
#pragma once

#include <string>
#include <string_view>

namespace klumo::text {

// Aligns `text`:
//  - lines end at '\n'; a '\f' ends a line too (written as '\n') and also
//    ends every column block;
//  - within a line, '\t' (or '\v') ends a cell; the text after the last tab
//    is the line's last cell, which belongs to no column and is never padded;
//  - a column block is a run of consecutive lines that all have a
//    tab-ended cell at that position; a line with fewer cells ends it;
//  - each tab-ended cell is padded with spaces to the block's widest cell
//    plus 6, widths counted in code points (a byte that is not UTF-8 counts
//    as one).
// Runs in time linear in the text; only the cells of the current block are
// held besides the output.
std::string alignColumns(std::string_view text);

}  // namespace klumo::text
