// The POSIX-style parse of one command's words: long flags with their value
// in the next word or after "=", short flags alone, grouped, or with their
// value glued on, "--" ending the flags, and everything else positional.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/flag.h"

namespace klumo::cli {

// The flags one command accepts: its own, then those it inherits.
class FlagScope {
 public:
  void add(const FlagSet& set) { sets_.push_back(&set); }
  Flag* lookup(std::string_view name) const;
  Flag* lookupShort(char shorthand) const;

 private:
  std::vector<const FlagSet*> sets_;
};

// Sets the flags found in `words` and returns the positional words in order.
// Stops at the first malformed word with the parser's error text.
Result<std::vector<std::string>> parseFlags(const FlagScope& scope,
                                            const std::vector<std::string>& words);

}  // namespace klumo::cli
