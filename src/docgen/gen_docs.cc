// Writes the manual page and the bash, zsh and fish completion scripts of
// klumoctl from its command tree, at build time, so none can drift from the
// help texts.
//   klumo_gen_docs MAN_PAGE BASH_COMPLETION ZSH_COMPLETION FISH_COMPLETION
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/command.h"
#include "commands/table.h"
#include "docgen/bash_completion.h"
#include "docgen/fish_completion.h"
#include "docgen/man_page.h"
#include "docgen/zsh_completion.h"
#include "shell/build_settings.h"
#include "shell/root.h"
#include "shell/session.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "klumo_gen_docs: cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: klumo_gen_docs MAN_PAGE BASH_COMPLETION ZSH_COMPLETION FISH_COMPLETION\n";
    return 2;
  }
  // The tree as a run without arguments builds it, so the tool is named
  // "klumoctl" and nothing touches the outside world.
  std::ostringstream out, err;
  klumo::commands::Env env;
  env.out.stream = &out;
  env.err.stream = &err;
  klumo::commands::Session session(env);
  std::unique_ptr<klumo::cli::Command> root =
      klumo::commands::newRootCmd(session, klumo::commands::kCommandTable);
  klumo::cli::prepare(*root);

  bool ok = writeFile(argv[1], klumo::doc::manPage(*root, klumo::commands::settings::version()));
  ok = writeFile(argv[2], klumo::doc::bashCompletion(*root)) && ok;
  ok = writeFile(argv[3], klumo::doc::zshCompletion(*root)) && ok;
  ok = writeFile(argv[4], klumo::doc::fishCompletion(*root)) && ok;
  return ok ? 0 : 1;
}
