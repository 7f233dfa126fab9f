#include "docgen/zsh_completion.h"

#include "docgen/completion_words.h"

namespace klumo::docgen {

namespace {

// zsh's _describe splits "word:text" at the first unescaped colon.
std::string describeEntry(const std::string& word, const std::string& text) {
  std::string e;
  for (char c : word) e += c == ':' ? std::string("\\:") : std::string(1, c);
  return shellQuote(e + ":" + text);
}

// A function that sets `reply` to one list per key.
std::string caseFunction(
    const std::string& fn, const std::string& subject,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& lists) {
  std::string s = fn + "() {\n  case \"" + subject + "\" in\n";
  for (const auto& [key, words] : lists) {
    if (words.empty()) continue;
    s += "    " + shellQuote(key) + ") reply=(" + joinWords(words) + ") ;;\n";
  }
  return s + "    *) reply=() ;;\n  esac\n}\n";
}

}  // namespace

std::string zshCompletion(const cli::Command& root) {
  const std::string name = root.name();
  const std::string fn = "_" + name;
  std::vector<std::pair<std::string, std::vector<std::string>>> subs, flags, valueFlags, values;
  for (const CompletionNode& n : completionNodes(root)) {
    std::vector<std::string> s, f, v;
    for (const auto& [sub, text] : n.subcommands) s.push_back(describeEntry(sub, text));
    for (const CompletionFlag& flag : n.flags) {
      for (const std::string& form : flag.forms) {
        f.push_back(describeEntry(form, flag.usage));
        if (flag.takesValue) v.push_back(shellQuote(form));
        if (flag.values.empty()) continue;
        std::vector<std::string> quoted;
        for (const std::string& value : flag.values) quoted.push_back(shellQuote(value));
        values.emplace_back(n.path + "|" + form, quoted);
      }
    }
    subs.emplace_back(n.path, s);
    flags.emplace_back(n.path, f);
    valueFlags.emplace_back(n.path, v);
  }
  std::string s = "#compdef " + name + "\n# zsh completion for " + name +
                  "; generated from its command tree, do not edit.\n\n";
  s += caseFunction(fn + "_subcommands", "$1", subs);
  s += caseFunction(fn + "_flags", "$1", flags);
  s += caseFunction(fn + "_value_flags", "$1", valueFlags);
  s += caseFunction(fn + "_flag_values", "$1|$2", values);
  s += fn + "() {\n" +
       "  local cmdpath= w cur=${words[CURRENT]} prev=${words[CURRENT-1]}\n"
       "  local -a reply\n"
       "  local -i i\n"
       "  # The command path: leading words that name sub-commands, skipping flags\n"
       "  # and the values of flags that take one.\n"
       "  for ((i = 2; i < CURRENT; i++)); do\n"
       "    w=${words[i]}\n"
       "    " +
       fn +
       "_value_flags \"$cmdpath\"\n"
       "    if ((${reply[(Ie)$w]})); then ((i++)); continue; fi\n"
       "    [[ $w == -* ]] && continue\n"
       "    " +
       fn +
       "_subcommands \"$cmdpath\"\n"
       "    ((${reply[(I)${(b)w}:*]})) || break\n"
       "    cmdpath=${cmdpath:+$cmdpath }$w\n"
       "  done\n"
       "  # A flag's value: one of its fixed values, else a file name.\n"
       "  " +
       fn +
       "_value_flags \"$cmdpath\"\n"
       "  if ((${reply[(Ie)$prev]})); then\n"
       "    " +
       fn +
       "_flag_values \"$cmdpath\" \"$prev\"\n"
       "    if (($#reply)); then compadd -a reply; else _files; fi\n"
       "    return\n"
       "  fi\n"
       "  if [[ $cur == -* ]]; then\n"
       "    " +
       fn +
       "_flags \"$cmdpath\"\n"
       "    _describe -t flags flag reply\n"
       "    return\n"
       "  fi\n"
       "  [[ $cmdpath == help ]] && cmdpath=\n"
       "  " +
       fn +
       "_subcommands \"$cmdpath\"\n"
       "  if (($#reply)); then _describe -t commands command reply; else _files; fi\n"
       "}\n\n" +
       fn + " \"$@\"\n";
  return s;
}

}  // namespace klumo::docgen
