// Writes the manual page and the bash, zsh, fish and PowerShell completion
// scripts of klumoctl from its command tree, at build time, so none can
// drift from the help texts. The Windows build writes only the PowerShell
// one.
//   klumo_gen_docs MAN_PAGE BASH_COMPLETION ZSH_COMPLETION FISH_COMPLETION POWERSHELL_COMPLETION
//   klumo_gen_docs --powershell POWERSHELL_COMPLETION
#include <fstream>
#include <iostream>

#include "cli/command.h"
#include "commands/table.h"
#include "docgen/bash_completion.h"
#include "docgen/fish_completion.h"
#include "docgen/man_page.h"
#include "docgen/powershell_completion.h"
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
  const bool powershellOnly = argc == 3 && std::string(argv[1]) == "--powershell";
  if (argc != 6 && !powershellOnly) {
    std::cerr << "usage: klumo_gen_docs MAN_PAGE BASH_COMPLETION ZSH_COMPLETION FISH_COMPLETION "
                 "POWERSHELL_COMPLETION\n"
                 "       klumo_gen_docs --powershell POWERSHELL_COMPLETION\n";
    return 2;
  }
  // The tree as a run without arguments builds it, so the tool is named
  // "klumoctl" and nothing touches the outside world.
  klumo::StringWriter out, err;
  klumo::shell::Env env;
  env.out.stream = &out;
  env.err.stream = &err;
  klumo::shell::Session session(env);
  std::unique_ptr<klumo::cli::Command> root =
      klumo::shell::newRootCmd(session, klumo::commands::kCommandTable);
  klumo::cli::prepare(*root);

  if (powershellOnly) return writeFile(argv[2], klumo::docgen::powershellCompletion(*root)) ? 0 : 1;
  bool ok = writeFile(argv[1], klumo::docgen::manPage(*root, klumo::shell::settings::version()));
  ok = writeFile(argv[2], klumo::docgen::bashCompletion(*root)) && ok;
  ok = writeFile(argv[3], klumo::docgen::zshCompletion(*root)) && ok;
  ok = writeFile(argv[4], klumo::docgen::fishCompletion(*root)) && ok;
  ok = writeFile(argv[5], klumo::docgen::powershellCompletion(*root)) && ok;
  return ok ? 0 : 1;
}
