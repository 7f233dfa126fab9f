#include "docgen/completion_words.h"

#include "docgen/tree_walk.h"

namespace klumo::docgen {

namespace {

std::string keyOf(const cli::Command& cmd) {
  std::string path = pathOf(cmd);
  size_t space = path.find(' ');
  return space == std::string::npos ? std::string() : path.substr(space + 1);
}

}  // namespace

std::vector<CompletionNode> completionNodes(const cli::Command& root) {
  std::vector<CompletionNode> nodes;
  for (const cli::Command* cmd : commandsOf(root)) {
    CompletionNode n;
    n.path = keyOf(*cmd);
    for (const auto& c : cmd->commands()) n.subcommands.emplace_back(c->name(), c->shortText);
    for (const cli::Flag* f : visibleFlags(*cmd)) {
      CompletionFlag cf;
      cf.forms.push_back("--" + f->name());
      if (f->shorthand() != 0) cf.forms.push_back(std::string("-") + f->shorthand());
      cf.usage = f->usage();
      cf.takesValue = f->takesValue();
      cf.values = f->values();
      n.flags.push_back(std::move(cf));
    }
    nodes.push_back(std::move(n));
  }
  return nodes;
}

// Command names and flag names hold no shell-special characters; quoting
// them in single quotes keeps the scripts sound even if one ever did.
std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string joinWords(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

}  // namespace klumo::docgen
