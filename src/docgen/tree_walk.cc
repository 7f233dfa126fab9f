#include "docgen/tree_walk.h"

#include <algorithm>

namespace klumo::docgen {

namespace {

void collect(const cli::Command& cmd, std::vector<const cli::Command*>& out) {
  out.push_back(&cmd);
  std::vector<const cli::Command*> children;
  for (const auto& c : cmd.commands()) children.push_back(c.get());
  std::sort(children.begin(), children.end(),
            [](const cli::Command* a, const cli::Command* b) { return a->name() < b->name(); });
  for (const cli::Command* c : children) collect(*c, out);
}

}  // namespace

std::vector<const cli::Command*> commandsOf(const cli::Command& cmd) {
  std::vector<const cli::Command*> out;
  collect(cmd, out);
  return out;
}

std::string pathOf(const cli::Command& cmd) {
  return cmd.parent() == nullptr ? cmd.name() : pathOf(*cmd.parent()) + " " + cmd.name();
}

std::vector<const cli::Flag*> visibleFlags(const cli::Command& cmd) {
  std::vector<const cli::Flag*> flags = cmd.ownFlags();
  std::vector<const cli::Flag*> inherited = cmd.inheritedFlags();
  flags.insert(flags.end(), inherited.begin(), inherited.end());
  std::erase_if(flags, [](const cli::Flag* f) { return f->hidden(); });
  std::sort(flags.begin(), flags.end(),
            [](const cli::Flag* a, const cli::Flag* b) { return a->name() < b->name(); });
  return flags;
}

std::string helpWithoutFooter(const cli::Command& cmd) {
  std::string text = cmd.helpText();
  // The footer is the last line: drop it and the empty lines before it.
  size_t lastLine = text.rfind('\n', text.size() - 2);
  if (lastLine == std::string::npos) return text;
  text.erase(lastLine);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text + "\n";
}

std::string usageLine(const cli::Command& cmd) {
  std::string text = cmd.usageText();
  const std::string head = "Usage:\n  ";
  if (!text.starts_with(head)) return pathOf(cmd);
  return text.substr(head.size(), text.find('\n', head.size()) - head.size());
}

}  // namespace klumo::docgen
