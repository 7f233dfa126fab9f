#include "cli/command.h"

#include <algorithm>

namespace klumo::cli {

std::string Command::name() const { return use.substr(0, use.find(' ')); }

Command& Command::root() { return parent_ == nullptr ? *this : parent_->root(); }

const Command& Command::rootConst() const {
  return parent_ == nullptr ? *this : parent_->rootConst();
}

Command& Command::add(std::unique_ptr<Command> child) {
  // The back pointer does not own. It stays valid as siblings are added, because commands live on
  // the heap and not inside the vector.
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

Command* Command::find(const std::string& name) const {
  for (const auto& c : children_) {
    if (c->name() == name) return c.get();
  }
  return nullptr;
}

std::vector<const Flag*> Command::ownFlags() const {
  std::vector<const Flag*> list;
  for (const auto& f : flags_.all()) list.push_back(f.get());
  for (const auto& f : persistent_.all()) list.push_back(f.get());
  return list;
}

std::vector<const Flag*> Command::inheritedFlags() const {
  std::vector<const Flag*> list;
  // Starts at the parent, so this command's own persistent flags are left out and the nearest
  // ancestor's come first.
  for (const Command* p = parent_; p != nullptr; p = p->parent_) {
    for (const auto& f : p->persistent_.all()) list.push_back(f.get());
  }
  return list;
}

std::string Command::commandPath() const {
  return parent_ == nullptr ? name() : parent_->commandPath() + " " + name();
}

namespace {

bool anyVisible(const std::vector<const Flag*>& flags) {
  return std::any_of(flags.begin(), flags.end(), [](const Flag* f) { return !f->hidden(); });
}

std::string trimSpace(const std::string& s) {
  const char* ws = " \t\n\r\f\v";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string trimRight(std::string s) {
  // For text of only blanks the search gives npos, and npos + 1 wraps to 0, so everything is
  // erased.
  s.erase(s.find_last_not_of(" \t\n\r\f\v") + 1);
  return s;
}

std::string padRight(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

}  // namespace

std::string Command::useLine() const {
  // Ancestors contribute only their names: "pull NAME" under "tool" gives "tool pull NAME",
  // without any placeholders of "tool".
  std::string line = parent_ == nullptr ? use : parent_->commandPath() + " " + use;
  bool hasFlags = anyVisible(ownFlags()) || anyVisible(inheritedFlags());
  if (hasFlags && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

bool Command::hasSubCommandsToList() const {
  return std::any_of(children_.begin(), children_.end(), [](const auto& c) { return !c->isHelp_; });
}

std::string Command::usageText() const {
  const Command& top = rootConst();
  std::string s = "Usage:\n  " + useLine();
  if (!example.empty()) s += "\n\nExamples:\n" + example;

  // An unset groupOf skips the list, since calling an empty std::function throws.
  if (hasSubCommandsToList() && top.groups.groupOf) {
    // The name column is as wide as the longest name, at least eleven.
    size_t width = 11;
    for (const auto& c : children_) width = std::max(width, c->name().size());
    std::vector<const Command*> sorted;
    for (const auto& c : children_) {
      if (!c->isHelp_) sorted.push_back(c.get());
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const Command* a, const Command* b) { return a->name() < b->name(); });
    for (const std::string& group : top.groups.order) {
      s += "\n\n" + group + " Commands:";
      for (const Command* c : sorted) {
        // A command whose group is missing from the order is listed nowhere.
        if (top.groups.groupOf(c->name()) != group) continue;
        s += "\n  " + padRight(c->name(), width) + " " + c->shortText;
      }
    }
  }

  std::vector<const Flag*> own = ownFlags();
  // The last flag row ends in a newline, which is trimmed so that the next section's own line
  // breaks set the gap.
  if (anyVisible(own)) s += "\n\nFlags:\n" + trimRight(flagUsages(own));
  if (anyVisible(inheritedFlags())) s += "\n\n";
  s += "\n\n" + top.footer + "\n";
  return s;
}

std::string Command::helpText() const {
  std::string head = trimSpace(longText.empty() ? shortText : longText);
  return (head.empty() ? std::string() : head + "\n\n") + usageText();
}

Error Command::printHelp() const {
  const Command& top = rootConst();
  if (top.out != nullptr) {
    top.out->write(helpText());
  }
  return Error();
}

}  // namespace klumo::cli
