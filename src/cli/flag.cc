/*
 * Defines flags, converts their text values and lays out their help table. A flag writes straight
 * into a variable supplied by its creator: the constructor stores the default there and set()
 * later overwrites it, so that variable must outlive any use of set(). A FlagSet owns its flags
 * and finds them by linear search. Conversion failures come back as errors that quote the input,
 * while the default is also kept as text for flagUsages to print.
 */
#include "cli/flag.h"

#include <algorithm>
#include <limits>

#include "text/quote.h"

namespace klumo::cli {

namespace {

Error conversionError(std::string_view fn, std::string_view input, std::string_view reason) {
  return newError("strconv." + std::string(fn) + ": parsing " + text::quote(input) + ": " +
                  std::string(reason));
}

// Setting bit 0x20 folds ASCII capitals to small letters. Other characters may change too, but
// only letters land in a-z, so the comparisons here stay exact.
char lower(char c) { return static_cast<char>(c | 0x20); }

// Underscores may only separate digits (after a base prefix counts too).
bool underscoreOK(std::string_view s) {
  // Remembers the kind of the previous character: '^' for the start, '0' for a digit or base
  // prefix, '_' for an underscore, '!' for anything else. Thus "0x_1F" passes, while "_1", "1__2"
  // and "1_" fail.
  char saw = '^';
  size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

}  // namespace

Result<bool> parseBool(std::string_view s) {
  // Only these exact spellings count; "yes" or "tRUE" is an error.
  static const std::string_view yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const std::string_view no[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::find(std::begin(yes), std::end(yes), s) != std::end(yes)) return true;
  if (std::find(std::begin(no), std::end(no), s) != std::end(no)) return false;
  return conversionError("ParseBool", s, "invalid syntax");
}

// Base from the prefix as in source code: 0x hex, 0o and a bare leading 0
// octal, 0b binary, otherwise decimal; underscores between digits.
Result<std::uint64_t> parseUint(std::string_view s0) {
  if (s0.empty()) return conversionError("ParseUint", s0, "invalid syntax");
  std::string_view s = s0;
  unsigned base = 10;
  if (s[0] == '0') {
    // A prefix needs at least one character after it. A lone "0x" therefore falls through to
    // octal, where 'x' is no valid digit and is rejected.
    if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      base = 8;
      // For "0" this leaves nothing to read and the result stays 0; "010" gives 8, and "08" fails
      // because 8 is no octal digit.
      s.remove_prefix(1);
    }
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  bool underscores = false;
  std::uint64_t n = 0;
  for (char c : s) {
    unsigned d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      d = static_cast<unsigned>(lower(c) - 'a') + 10;
    } else {
      return conversionError("ParseUint", s0, "invalid syntax");
    }
    if (d >= base) return conversionError("ParseUint", s0, "invalid syntax");
    // Tests before multiplying, as the product could wrap unnoticed. In decimal, with n =
    // 1844674407370955161, a final 5 just fits the maximum 18446744073709551615; for a 6 the limit
    // drops to 1844674407370955160 and the value is refused.
    if (n > (kMax - d) / base) return conversionError("ParseUint", s0, "value out of range");
    n = n * base + d;
  }
  // Checks the full input, because the removed prefix is what makes the underscore in "0x_1" or
  // "0_7" legal.
  if (underscores && !underscoreOK(s0)) return conversionError("ParseUint", s0, "invalid syntax");
  return n;
}

Flag::Flag(std::string name, char shorthand, std::string usage, bool* storage, bool def)
    : name_(std::move(name)),
      shorthand_(shorthand),
      usage_(std::move(usage)),
      kind_(FlagKind::Switch),
      defValue_(def ? "true" : "false"),
      switch_(storage) {
  *switch_ = def;
}

// The default is copied for the help text before the body moves it into the storage; the
// initializers must keep running first.
Flag::Flag(std::string name, char shorthand, std::string usage, std::string* storage,
           std::string def)
    : name_(std::move(name)),
      shorthand_(shorthand),
      usage_(std::move(usage)),
      kind_(FlagKind::Text),
      defValue_(def),
      text_(storage) {
  *text_ = std::move(def);
}

Flag::Flag(std::string name, char shorthand, std::string usage, std::uint64_t* storage,
           std::uint64_t def)
    : name_(std::move(name)),
      shorthand_(shorthand),
      usage_(std::move(usage)),
      kind_(FlagKind::Unsigned),
      defValue_(std::to_string(def)),
      unsigned_(storage) {
  *unsigned_ = def;
}

// A value that fails to parse leaves the storage as it was.
Error Flag::set(std::string_view value) {
  switch (kind_) {
    case FlagKind::Switch: {
      Result<bool> r = parseBool(value);
      if (!r.ok()) return r.err;
      *switch_ = r.value;
      return Error();
    }
    case FlagKind::Text: *text_ = std::string(value); return Error();
    case FlagKind::Unsigned: {
      Result<std::uint64_t> r = parseUint(value);
      if (!r.ok()) return r.err;
      *unsigned_ = r.value;
      return Error();
    }
  }
  return Error();
}

Flag& FlagSet::add(std::unique_ptr<Flag> flag) {
  // Flags are heap objects, so returned references survive growth of the list. Names are not
  // checked for duplicates; lookups return the one added first.
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

Flag& FlagSet::addSwitch(bool* storage, std::string name, char shorthand, bool def,
                         std::string usage) {
  return add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), storage, def));
}

Flag& FlagSet::addText(std::string* storage, std::string name, char shorthand, std::string def,
                       std::string usage) {
  return add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), storage,
                                    std::move(def)));
}

Flag& FlagSet::addUnsigned(std::uint64_t* storage, std::string name, char shorthand,
                           std::uint64_t def, std::string usage) {
  return add(std::make_unique<Flag>(std::move(name), shorthand, std::move(usage), storage, def));
}

Flag* FlagSet::lookup(std::string_view name) const {
  for (const auto& f : flags_) {
    if (f->name() == name) return f.get();
  }
  return nullptr;
}

Flag* FlagSet::lookupShort(char shorthand) const {
  // Zero marks a flag without a short form; without this test it would match the first such flag.
  if (shorthand == 0) return nullptr;
  for (const auto& f : flags_) {
    if (f->shorthand() == shorthand) return f.get();
  }
  return nullptr;
}

namespace {

const char* kindWord(FlagKind kind) {
  switch (kind) {
    case FlagKind::Switch: return "";
    case FlagKind::Text: return "string";
    case FlagKind::Unsigned: return "uint";
  }
  return "";
}

bool defaultIsZero(const Flag& f) {
  switch (f.kind()) {
    case FlagKind::Switch: return f.defValue() == "false";
    case FlagKind::Text: return f.defValue().empty();
    case FlagKind::Unsigned: return f.defValue() == "0";
  }
  return true;
}

}  // namespace

std::string flagUsages(std::vector<const Flag*> flags) {
  // The list was passed by value, so filtering and sorting leave the caller's order alone.
  std::erase_if(flags, [](const Flag* f) { return f->hidden(); });
  std::sort(flags.begin(), flags.end(),
            [](const Flag* a, const Flag* b) { return a->name() < b->name(); });

  std::vector<std::string> left;
  size_t widest = 0;
  for (const Flag* f : flags) {
    // Both forms put "--" at the seventh column, so long names line up with or without a short
    // letter.
    std::string l = f->shorthand() != 0 ? std::string("  -") + f->shorthand() + ", --" + f->name()
                                        : "      --" + f->name();
    if (f->takesValue()) l += std::string(" ") + kindWord(f->kind());
    widest = std::max(widest, l.size());
    left.push_back(std::move(l));
  }

  std::string out;
  for (size_t i = 0; i < flags.size(); ++i) {
    const Flag& f = *flags[i];
    out += left[i];
    // Pads to the widest left part plus three spaces: with a widest of 21, a part of 12 gets 21 -
    // 12 + 3 = 12.
    out.append(widest - left[i].size() + 3, ' ');
    out += f.usage();
    // A default of false, 0 or empty text is left unsaid.
    if (!defaultIsZero(f)) {
      out += f.kind() == FlagKind::Text ? " (default " + text::quote(f.defValue()) + ")"
                                        : " (default " + f.defValue() + ")";
    }
    out += '\n';
  }
  return out;
}

}  // namespace klumo::cli
