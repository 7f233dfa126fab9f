// The PowerShell completion script: texts quoted the way PowerShell reads a
// single-quoted string, and each command path's table written from the tree.
#include "docgen/powershell_completion.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PowershellQuote, DoublesEveryQuotePowershellReads) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "''"},
      {"plain", "'plain'"},
      {"evon's logs", "'evon''s logs'"},
      {"$(Remove-Item x) `n \"q\"", "'$(Remove-Item x) `n \"q\"'"},
      // The typographic single quotes end a string too.
      {"it\xE2\x80\x99s \xE2\x80\x98x\xE2\x80\x9B",
       "'it\xE2\x80\x99\xE2\x80\x99s \xE2\x80\x98\xE2\x80\x98x\xE2\x80\x9B\xE2\x80\x9B'"},
      {"\xE2\x80\x9C not a single quote", "'\xE2\x80\x9C not a single quote'"},
  };
  for (const Case& c : cases) EXPECT_EQ(klumo::docgen::powershellQuote(c.in), c.want) << c.in;
}

TEST(PowershellCompletion, OneTablePerCommandPathFromTheTree) {
  klumo::cli::Command root;
  root.use = "tool";
  auto log = std::make_unique<klumo::cli::Command>();
  log->use = "log EVON";
  log->shortText = "Search evon's logs.";
  std::string show;
  log->flags().addText(&show, "show", 's', "simple", "simple|detail").setValues({"simple", "json"});
  root.add(std::move(log));
  klumo::cli::prepare(root);
  const std::string script = klumo::docgen::powershellCompletion(root);
  EXPECT_NE(script.find("Register-ArgumentCompleter -Native -CommandName 'tool', 'tool.exe' "
                        "-ScriptBlock {\n"),
            std::string::npos);
  EXPECT_NE(script.find("        'log' = @{\n"
                        "            Subcommands = @()\n"
                        "            Flags = @(\n"
                        "                @{ Forms = @('--help', '-h'); Usage = 'help for log'; "
                        "TakesValue = $false; Values = @() }\n"
                        "                @{ Forms = @('--show', '-s'); Usage = 'simple|detail'; "
                        "TakesValue = $true; Values = @('simple', 'json') }\n"
                        "            )\n"
                        "        }\n"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("                @{ Name = 'log'; Text = 'Search evon''s logs.' }\n"),
            std::string::npos)
      << script;
}

}  // namespace
