// Dispatch: from the words after the program path to one command's run.

#include "cli/command.h"
#include "cli/flag_parser.h"
#include "cli/suggest.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace klumo::cli {

namespace {

using Words = std::vector<std::string>;

FlagScope scopeOf(Command& cmd) {
  FlagScope scope;
  scope.add(cmd.flags());
  scope.add(cmd.persistentFlags());
  for (Command* p = cmd.parent(); p != nullptr; p = p->parent()) scope.add(p->persistentFlags());
  return scope;
}

// The index of the first word that is not a flag or a flag's value, before
// any "--". A flag word that is unknown here, or that takes a value and has
// none after "=", is taken to consume the next word.
size_t firstCommandWord(const FlagScope& scope, const Words& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--") break;
    bool hasEq = w.find('=') != std::string::npos;
    if (w.size() > 2 && w.starts_with("--") && !hasEq) {
      const Flag* f = scope.lookup(std::string_view(w).substr(2));
      if (f == nullptr || f->takesValue()) ++i;
      continue;
    }
    if (w.size() == 2 && w[0] == '-' && w != "--") {
      const Flag* f = scope.lookupShort(w[1]);
      if (f == nullptr || f->takesValue()) ++i;
      continue;
    }
    if (!w.empty() && w[0] != '-') return i;
  }
  return words.size();
}

// The command the words select and the words left for it; fails when the
// first non-flag word names no sub-command of a command that has some.
Result<Command*> findCommand(Command& root, Words& words) {
  Command* cmd = &root;
  while (!cmd->commands().empty()) {
    size_t at = firstCommandWord(scopeOf(*cmd), words);
    if (at == words.size()) break;
    Command* next = cmd->find(words[at]);
    if (next == nullptr) {
      if (cmd->parent() != nullptr) break;  // below the root, words are arguments
      return unknownCommandError(*cmd, words[at]);
    }
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(at));
    cmd = next;
  }
  return cmd;
}

// A topic as a raw string in back-quotes when it can be one, else quoted.
std::string quoteTopic(const std::string& s) {
  std::string_view rest = s;
  bool raw = true;
  while (!rest.empty() && raw) {
    text::DecodedRune r = text::decodeRune(rest);
    if (text::invalidAt(r) || r.rune == '`' || r.rune == 0xFEFF || r.rune == 0x7F ||
        (r.rune < ' ' && r.rune != '\t')) {
      raw = false;
    }
    rest.remove_prefix(r.width);
  }
  return raw ? "`" + s + "`" : text::quote(s);
}

void write(Writer* to, const std::string& text) {
  if (to != nullptr) to->write(text);
}

std::unique_ptr<Command> newHelpCommand(Command& root) {
  auto help = std::make_unique<Command>();
  help->use = "help [command]";
  help->shortText = "Help about any command";
  help->run = [&root](Command&, const Words& topics) -> Error {
    Words words = topics;
    Result<Command*> found = findCommand(root, words);
    if (found.ok()) return found.value->printHelp();
    std::string list;
    for (const std::string& t : topics) list += (list.empty() ? "" : " ") + quoteTopic(t);
    write(root.err, "Unknown help topic [" + list + "].\n" + root.usageText());
    return Error();
  };
  return help;
}

}  // namespace

void Command::addHelpFlags() {
  if (flags_.lookup("help") == nullptr && persistent_.lookup("help") == nullptr) {
    flags_.addSwitch(&helpFlag_, "help", flags_.lookupShort('h') != nullptr ? 0 : 'h', false,
                     "help for " + name());
  }
  for (const auto& c : children_) c->addHelpFlags();
}

void prepare(Command& root) {
  if (!root.commands().empty() && root.find("help") == nullptr) {
    root.add(newHelpCommand(root)).isHelp_ = true;
  }
  root.addHelpFlags();
}

Error execute(Command& root, const Words& args) {
  prepare(root);

  Words words = args;
  Result<Command*> found = findCommand(root, words);
  if (!found.ok()) return found.err;
  Command& cmd = *found.value;

  Result<Words> positional = parseFlags(scopeOf(cmd), words);
  if (!positional.ok()) return positional.err;
  if (cmd.helpFlag_ || !cmd.run) return cmd.printHelp();
  return cmd.run(cmd, positional.value);
}

}  // namespace klumo::cli
