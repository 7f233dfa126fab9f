#include "cli/flag_parser.h"

#include "text/quote.h"

namespace klumo::cli {

Flag* FlagScope::lookup(std::string_view name) const {
  for (const FlagSet* s : sets_) {
    if (Flag* f = s->lookup(name)) return f;
  }
  return nullptr;
}

Flag* FlagScope::lookupShort(char shorthand) const {
  for (const FlagSet* s : sets_) {
    if (Flag* f = s->lookupShort(shorthand)) return f;
  }
  return nullptr;
}

namespace {

using Words = std::vector<std::string>;

// A byte shown as the character of the same value, as the error texts do.
std::string quoteLetter(char c) { return text::quoteRune(static_cast<unsigned char>(c)); }

Error setFlag(Flag& flag, std::string_view value, std::string_view asTyped) {
  Error err = flag.set(value);
  if (!err) return Error();
  return newError("invalid argument " + text::quote(value) + " for " + std::string(asTyped) + ": " +
                  err.text());
}

// "--name", "--name=value" or "--name value"; `next` is the index of the
// word after `word`, advanced when the value is taken from there.
Error parseLong(const FlagScope& scope, const std::string& word, const Words& words, size_t& next) {
  std::string_view name = std::string_view(word).substr(2);
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return newError("bad flag syntax: " + word);
  }
  size_t eq = name.find('=');
  std::string_view bare = name.substr(0, eq);
  Flag* flag = scope.lookup(bare);
  if (flag == nullptr) return newError("unknown flag: --" + std::string(bare));
  if (eq != std::string_view::npos) return setFlag(*flag, name.substr(eq + 1), word);
  if (!flag->takesValue()) return setFlag(*flag, "true", word);
  if (next < words.size()) return setFlag(*flag, words[next++], word);
  return newError("flag needs an argument: " + word);
}

// One group of short flags after its dash, letter by letter: switches may
// share the group, a flag taking a value ends it ("-e5", "-e=5") or takes
// the next word. An unknown letter is named with the whole group as typed,
// so the user sees which word held it; other errors name the letters from
// the failing one on.
Error parseShortGroup(const FlagScope& scope, std::string_view group, const Words& words,
                      size_t& next) {
  const std::string_view typed = group;
  while (!group.empty()) {
    char c = group[0];
    Flag* flag = scope.lookupShort(c);
    if (flag == nullptr) {
      return newError("unknown shorthand flag: " + quoteLetter(c) + " in -" + std::string(typed));
    }
    if (group.size() > 2 && group[1] == '=') return setFlag(*flag, group.substr(2), group);
    if (!flag->takesValue()) {
      if (Error err = setFlag(*flag, "true", group)) return err;
      group.remove_prefix(1);
      continue;
    }
    if (group.size() > 1) return setFlag(*flag, group.substr(1), group);
    if (next < words.size()) return setFlag(*flag, words[next++], group);
    return newError("flag needs an argument: " + quoteLetter(c) + " in -" + std::string(group));
  }
  return Error();
}

}  // namespace

Result<Words> parseFlags(const FlagScope& scope, const Words& words) {
  Words positional;
  size_t i = 0;
  while (i < words.size()) {
    const std::string& word = words[i++];
    if (word.size() < 2 || word[0] != '-') {
      positional.push_back(word);  // includes "" and a lone "-"
      continue;
    }
    if (word == "--") {
      positional.insert(positional.end(), words.begin() + static_cast<std::ptrdiff_t>(i),
                        words.end());
      break;
    }
    Error err = word[1] == '-' ? parseLong(scope, word, words, i)
                               : parseShortGroup(scope, std::string_view(word).substr(1), words, i);
    if (err) return Result<Words>(std::move(positional), std::move(err));
  }
  return positional;
}

}  // namespace klumo::cli
