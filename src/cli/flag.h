// Flags of a command: definitions bound to the caller's storage, the value
// conversions the parser applies, and the aligned flag list of the help.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace klumo::cli {

enum class FlagKind { Switch, Text, Unsigned };

class Flag {
 public:
  Flag(std::string name, char shorthand, std::string usage, bool* storage, bool def);
  Flag(std::string name, char shorthand, std::string usage, std::string* storage, std::string def);
  Flag(std::string name, char shorthand, std::string usage, std::uint64_t* storage,
       std::uint64_t def);

  const std::string& name() const { return name_; }
  char shorthand() const { return shorthand_; }  // 0 when there is none
  const std::string& usage() const { return usage_; }
  FlagKind kind() const { return kind_; }
  // The default as text ("false", "", "0", ...), as the help shows it.
  const std::string& defValue() const { return defValue_; }

  // Hidden flags are parsed like any other but never listed in help.
  bool hidden() const { return hidden_; }
  Flag& setHidden() {
    hidden_ = true;
    return *this;
  }

  // The words a value is one of, for shell completion; empty when the value
  // is free. The parser does not check them: the command does.
  const std::vector<std::string>& values() const { return values_; }
  Flag& setValues(std::vector<std::string> values) {
    values_ = std::move(values);
    return *this;
  }

  // A switch takes no value word: "--local" alone means true.
  bool takesValue() const { return kind_ != FlagKind::Switch; }

  // Converts `value` by the flag's kind and stores it. The error is the
  // conversion's own text; the parser frames it with the flag as typed.
  Error set(std::string_view value);

 private:
  std::string name_;
  char shorthand_;
  std::string usage_;
  FlagKind kind_;
  std::string defValue_;
  bool hidden_ = false;
  std::vector<std::string> values_;
  bool* switch_ = nullptr;
  std::string* text_ = nullptr;
  std::uint64_t* unsigned_ = nullptr;
};

class FlagSet {
 public:
  Flag& addSwitch(bool* storage, std::string name, char shorthand, bool def, std::string usage);
  Flag& addText(std::string* storage, std::string name, char shorthand, std::string def,
                std::string usage);
  Flag& addUnsigned(std::uint64_t* storage, std::string name, char shorthand, std::uint64_t def,
                    std::string usage);

  Flag* lookup(std::string_view name) const;
  Flag* lookupShort(char shorthand) const;
  const std::vector<std::unique_ptr<Flag>>& all() const { return flags_; }

 private:
  Flag& add(std::unique_ptr<Flag> flag);
  std::vector<std::unique_ptr<Flag>> flags_;  // heap cells: pointers stay valid
};

// The help's flag list: one line per visible flag in ascending order of long
// names, usage texts starting in one column three blanks after the longest
// flag, non-empty defaults after the usage, each line ended by a line break.
std::string flagUsages(std::vector<const Flag*> flags);

// Parsers with the texts of the language's standard conversions, which the
// tool's users see inside flag errors.
Result<bool> parseBool(std::string_view s);
Result<std::uint64_t> parseUint(std::string_view s);

}  // namespace klumo::cli
