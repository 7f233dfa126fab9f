#include "docgen/fish_completion.h"

#include "docgen/completion_words.h"

namespace klumo::docgen {

namespace {

// A function printing one list per command path, a word a line.
std::string caseFunction(
    const std::string& fn,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& lists) {
  std::string s = "function " + fn + "\n    switch \"$argv[1]\"\n";
  for (const auto& [key, words] : lists) {
    if (words.empty()) continue;
    s += "        case " + shellQuote(key) + "\n            printf '%s\\n' " + joinWords(words) +
         "\n";
  }
  return s + "    end\nend\n\n";
}

}  // namespace

std::string fishCompletion(const cli::Command& root) {
  const std::string name = root.name();
  const std::string fn = "__" + name;
  const std::vector<CompletionNode> nodes = completionNodes(root);
  std::vector<std::pair<std::string, std::vector<std::string>>> subs, valueFlags;
  for (const CompletionNode& n : nodes) {
    std::vector<std::string> s, v;
    for (const auto& [sub, text] : n.subcommands) s.push_back(shellQuote(sub));
    for (const CompletionFlag& flag : n.flags) {
      if (!flag.takesValue) continue;
      for (const std::string& form : flag.forms) v.push_back(shellQuote(form));
    }
    subs.emplace_back(n.path, s);
    valueFlags.emplace_back(n.path, v);
  }
  std::string s =
      "# fish completion for " + name + "; generated from its command tree, do not edit.\n\n";
  s += caseFunction(fn + "_subcommands", subs);
  s += caseFunction(fn + "_value_flags", valueFlags);
  s += "# The command path of the line being completed: leading words that name\n"
       "# sub-commands, skipping flags and the values of flags that take one.\n"
       "function " +
       fn +
       "_path\n"
       "    set -l words (commandline -opc)\n"
       "    set -l path ''\n"
       "    set -l skip 0\n"
       "    for w in $words[2..-1]\n"
       "        if test $skip = 1\n"
       "            set skip 0\n"
       "            continue\n"
       "        end\n"
       "        if contains -- $w (" +
       fn +
       "_value_flags $path)\n"
       "            set skip 1\n"
       "            continue\n"
       "        end\n"
       "        string match -q -- '-*' $w; and continue\n"
       "        contains -- $w (" +
       fn +
       "_subcommands $path); or break\n"
       "        set path (string trim -- \"$path $w\")\n"
       "    end\n"
       "    echo $path\n"
       "end\n\n"
       "function " +
       fn +
       "_at\n"
       "    test (" +
       fn +
       "_path) = \"$argv[1]\"\n"
       "end\n\n"
       "complete -c " +
       name + " -e\n";
  for (const CompletionNode& n : nodes) {
    // "complete -c NAME -n '__NAME_at PATH'": the start of every line for this path.
    const std::string head =
        "complete -c " + name + " -n " + shellQuote(fn + "_at " + shellQuote(n.path));
    std::vector<std::pair<std::string, std::string>> offered = n.subcommands;
    // `help` takes the name of a command.
    if (n.path == "help") offered = nodes.front().subcommands;
    for (const auto& [sub, text] : offered) {
      s.append(head).append(" -f -a ").append(shellQuote(sub));
      s.append(" -d ").append(shellQuote(text)).append("\n");
    }
    for (const CompletionFlag& flag : n.flags) {
      s.append(head).append(" -l ").append(shellQuote(flag.forms[0].substr(2)));
      if (flag.forms.size() > 1) s += " -s " + shellQuote(flag.forms[1].substr(1));
      if (flag.takesValue) {
        s += flag.values.empty() ? " -r" : " -x -a " + shellQuote(joinWords(flag.values));
      }
      if (!flag.usage.empty()) s += " -d " + shellQuote(flag.usage);
      s += "\n";
    }
  }
  return s;
}

}  // namespace klumo::docgen
