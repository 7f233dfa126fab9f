#include "docgen/bash_completion.h"

#include "docgen/completion_words.h"

namespace klumo::docgen {

namespace {

// A shell function printing one list per command path.
std::string caseFunction(const std::string& fn, const std::vector<CompletionNode>& nodes,
                         std::vector<std::string> (*wordsOf)(const CompletionNode&)) {
  std::string s = fn + "() {\n  case \"$1\" in\n";
  for (const CompletionNode& n : nodes) {
    std::vector<std::string> words = wordsOf(n);
    if (words.empty()) continue;
    s += "    " + shellQuote(n.path) + ") echo " + shellQuote(joinWords(words)) + " ;;\n";
  }
  return s + "  esac\n}\n";
}

std::vector<std::string> subcommandsOf(const CompletionNode& n) {
  std::vector<std::string> words;
  for (const auto& [name, text] : n.subcommands) words.push_back(name);
  return words;
}

std::vector<std::string> flagsOf(const CompletionNode& n) {
  std::vector<std::string> words;
  for (const CompletionFlag& f : n.flags) words.insert(words.end(), f.forms.begin(), f.forms.end());
  return words;
}

std::vector<std::string> valueFlagsOf(const CompletionNode& n) {
  std::vector<std::string> words;
  for (const CompletionFlag& f : n.flags) {
    if (f.takesValue) words.insert(words.end(), f.forms.begin(), f.forms.end());
  }
  return words;
}

// The fixed values of a flag, keyed "path|form".
std::string valuesFunction(const std::string& fn, const std::vector<CompletionNode>& nodes) {
  std::string s = fn + "() {\n  case \"$1|$2\" in\n";
  for (const CompletionNode& n : nodes) {
    for (const CompletionFlag& f : n.flags) {
      if (f.values.empty()) continue;
      for (const std::string& form : f.forms) {
        s += "    " + shellQuote(n.path + "|" + form) + ") echo " +
             shellQuote(joinWords(f.values)) + " ;;\n";
      }
    }
  }
  return s + "  esac\n}\n";
}

}  // namespace

std::string bashCompletion(const cli::Command& root) {
  const std::string name = root.name();
  const std::string fn = "_" + name;
  const std::vector<CompletionNode> nodes = completionNodes(root);
  std::string s =
      "# bash completion for " + name + "; generated from its command tree, do not edit.\n\n";
  s += caseFunction(fn + "_subcommands", nodes, subcommandsOf);
  s += caseFunction(fn + "_flags", nodes, flagsOf);
  s += caseFunction(fn + "_value_flags", nodes, valueFlagsOf);
  s += valuesFunction(fn + "_flag_values", nodes);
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
       "  # A flag's value: one of its fixed values, else left to file names.\n"
       "  case \" $(" +
       fn +
       "_value_flags \"$path\") \" in *\" $prev \"*)\n"
       "    COMPREPLY=($(compgen -W \"$(" +
       fn +
       "_flag_values \"$path\" \"$prev\")\" -- \"$cur\"))\n"
       "    return 0 ;;\n"
       "  esac\n"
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

}  // namespace klumo::docgen
