// Writes the manual page and the bash, zsh and fish completion scripts of
// klumoctl from its command tree, and lumod's manual page from its flag
// table, at build time, so none can drift from the help texts.
//   klumo_gen_docs MAN_PAGE BASH_COMPLETION ZSH_COMPLETION FISH_COMPLETION LUMOD_MAN_PAGE
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/command.h"
#include "commands/table.h"
#include "doc/bash_completion.h"
#include "doc/fish_completion.h"
#include "doc/lumod_man_page.h"
#include "doc/man_page.h"
#include "doc/zsh_completion.h"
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
  if (argc != 6) {
    std::cerr << "usage: klumo_gen_docs MAN_PAGE BASH_COMPLETION ZSH_COMPLETION FISH_COMPLETION "
                 "LUMOD_MAN_PAGE\n";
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
  ok = writeFile(argv[5], klumo::doc::lumodManPage(klumo::commands::settings::version())) && ok;
  return ok ? 0 : 1;
}
