// The last step of every table, detail view and JSON listing: the text a
// view's template produced is aligned into columns and ends in exactly one
// line break.
#pragma once

#include <string>
#include <string_view>

namespace klumo::text {

// Aligns `expanded` (alignColumns) and appends a line break unless the result
// already ends with one; an empty result becomes "\n".
//
// `expanded` is the expansion of a template whose own leading and trailing
// white space was dropped before it was expanded. Only the template is
// trimmed: white space that its values put at either end (a last cell padded
// out, an empty last value) is kept. Callers that build the text in code
// simply leave no blank lines or tabs around their fixed parts; trimSpace
// helps with a template kept as one literal.
std::string renderIdent(std::string_view expanded);
// The same for a text the caller hands over: a text without tabs, vertical
// tabs or form feeds has nothing to align and is returned itself, so a
// listing of a hundred thousand lines is not copied.
std::string renderIdent(std::string&& expanded);

// True when `s` holds a byte the aligner acts on besides line breaks: a tab,
// vertical tab or form feed. A text without one leaves renderIdent as it
// came, apart from the final line break.
bool needsAligning(std::string_view s);

// `s` without leading and trailing spaces, tabs, line breaks, vertical tabs,
// form feeds and carriage returns.
std::string_view trimSpace(std::string_view s);

}  // namespace klumo::text
