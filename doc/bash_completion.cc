#include "doc/bash_completion.h"

#include "doc/tree_walk.h"

namespace klumo::doc {

namespace {

// The command path below the root as the script keys it: "" for the root,
// "release" for `klumoctl release`.
std::string key(const cli::Command& cmd) {
  std::string path = pathOf(cmd);
  size_t space = path.find(' ');
  return space == std::string::npos ? std::string() : path.substr(space + 1);
}

std::string join(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// Command names and flag names hold no shell-special characters; quoting
// them in single quotes keeps the script sound even if one ever did.
std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Lists {
  std::vector<std::string> subcommands, flags, valueFlags;
};

Lists listsOf(const cli::Command& cmd) {
  Lists l;
  for (const auto& c : cmd.commands()) l.subcommands.push_back(c->name());
  for (const cli::Flag* f : visibleFlags(cmd)) {
    std::vector<std::string> forms = {"--" + f->name()};
    if (f->shorthand() != 0) forms.push_back(std::string("-") + f->shorthand());
    for (const std::string& form : forms) {
      l.flags.push_back(form);
      if (f->takesValue()) l.valueFlags.push_back(form);
    }
  }
  return l;
}

// A shell function printing one list per command path.
std::string caseFunction(const std::string& fn, const cli::Command& root,
                         std::vector<std::string> Lists::*member) {
  std::string s = fn + "() {\n  case \"$1\" in\n";
  for (const cli::Command* cmd : commandsOf(root)) {
    Lists lists = listsOf(*cmd);
    const std::vector<std::string>& words = lists.*member;
    if (words.empty()) continue;
    s += "    " + shellQuote(key(*cmd)) + ") echo " + shellQuote(join(words)) + " ;;\n";
  }
  return s + "  esac\n}\n";
}

}  // namespace

std::string bashCompletion(const cli::Command& root) {
  const std::string name = root.name();
  const std::string fn = "_" + name;
  std::string s =
      "# bash completion for " + name + "; generated from its command tree, do not edit.\n\n";
  s += caseFunction(fn + "_subcommands", root, &Lists::subcommands);
  s += caseFunction(fn + "_flags", root, &Lists::flags);
  s += caseFunction(fn + "_value_flags", root, &Lists::valueFlags);
  s += fn + "() {\n" +
       "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} path= i w subs\n"
       "  COMPREPLY=()\n"
       "  # The command path: leading words that name sub-commands, skipping flags\n"
       "  # and the values of flags that take one.\n"
       "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
       "    w=${COMP_WORDS[i]}\n"
       "    case \" $(" +
       fn +
       "_value_flags \"$path\") \" in *\" $w \"*) ((i++)); continue ;; esac\n"
       "    [[ $w == -* ]] && continue\n"
       "    subs=\" $(" +
       fn +
       "_subcommands \"$path\") \"\n"
       "    [[ $subs == *\" $w \"* ]] || break\n"
       "    path=${path:+$path }$w\n"
       "  done\n"
       "  # A flag's value: left to file name completion.\n"
       "  case \" $(" +
       fn +
       "_value_flags \"$path\") \" in *\" $prev \"*) return 0 ;; esac\n"
       "  if [[ $cur == -* ]]; then\n"
       "    COMPREPLY=($(compgen -W \"$(" +
       fn +
       "_flags \"$path\")\" -- \"$cur\"))\n"
       "  elif [[ $path == help ]]; then\n"
       "    COMPREPLY=($(compgen -W \"$(" +
       fn +
       "_subcommands '')\" -- \"$cur\"))\n"
       "  else\n"
       "    COMPREPLY=($(compgen -W \"$(" +
       fn +
       "_subcommands \"$path\")\" -- \"$cur\"))\n"
       "  fi\n"
       "  return 0\n"
       "}\n\n"
       "complete -o default -F " +
       fn + " " + name + "\n";
  return s;
}

}  // namespace klumo::doc
