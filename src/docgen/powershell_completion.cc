#include "docgen/powershell_completion.h"

#include <vector>

#include "docgen/completion_words.h"

namespace klumo::docgen {

namespace {

// @(a, b): items that are strings or hashtables, which PowerShell never
// flattens into the array around them. With `indent`, one item a line.
std::string array(const std::vector<std::string>& items, const std::string& indent = "") {
  if (items.empty()) return "@()";
  std::string s = "@(";
  for (size_t i = 0; i < items.size(); ++i) {
    if (!indent.empty()) {
      s += "\n" + indent + "    " + items[i];
    } else {
      s += (i ? ", " : "") + items[i];
    }
  }
  return s + (indent.empty() ? ")" : "\n" + indent + ")");
}

std::string quotedAll(const std::vector<std::string>& words) {
  std::vector<std::string> q;
  q.reserve(words.size());
  for (const std::string& w : words) q.push_back(powershellQuote(w));
  return array(q);
}

// One table per command path: its sub-commands and its flags, each with the
// text shown beside it. It lives in the completer itself, so the script
// works however it is loaded.
std::string tables(const std::vector<CompletionNode>& nodes) {
  std::string s = "    $tree = @{\n";
  for (const CompletionNode& n : nodes) {
    std::vector<std::string> subs, flags;
    for (const auto& [name, text] : n.subcommands) {
      subs.push_back("@{ Name = " + powershellQuote(name) + "; Text = " + powershellQuote(text) +
                     " }");
    }
    for (const CompletionFlag& f : n.flags) {
      flags.push_back("@{ Forms = " + quotedAll(f.forms) + "; Usage = " + powershellQuote(f.usage) +
                      "; TakesValue = $" + (f.takesValue ? "true" : "false") +
                      "; Values = " + quotedAll(f.values) + " }");
    }
    const std::string in = "            ";
    s += "        " + powershellQuote(n.path) + " = @{\n";
    s += in + "Subcommands = " + array(subs, in) + "\n";
    s += in + "Flags = " + array(flags, in) + "\n        }\n";
  }
  return s + "    }\n";
}

}  // namespace

std::string powershellQuote(const std::string& s) {
  std::string q = "'";
  for (size_t i = 0; i < s.size(); ++i) {
    q += s[i];
    if (s[i] == '\'') {
      q += '\'';
    } else if (s.compare(i, 2, "\xE2\x80") == 0 && i + 2 < s.size() &&
               static_cast<unsigned char>(s[i + 2]) >= 0x98 &&
               static_cast<unsigned char>(s[i + 2]) <= 0x9B) {
      // U+2018 to U+201B, three bytes: the whole character twice.
      q += s.substr(i + 1, 2) + s.substr(i, 3);
      i += 2;
    }
  }
  return q + "'";
}

std::string powershellCompletion(const cli::Command& root) {
  const std::string name = root.name();
  std::string s = "# PowerShell completion for " + name +
                  "; generated from its command tree, do not edit.\n"
                  "# Load it in every session from your profile:\n"
                  "#   Add-Content $PROFILE '. \"<folder>\\" +
                  name + ".ps1\"'\n\n";
  s += "Register-ArgumentCompleter -Native -CommandName " + powershellQuote(name) + ", " +
       powershellQuote(name + ".exe") + " -ScriptBlock {\n" +
       "    param($wordToComplete, $commandAst, $cursorPosition)\n" +
       tables(completionNodes(root)) +
       "    # The words before the one being completed, the command itself left out.\n"
       "    $words = @($commandAst.CommandElements |\n"
       "        Where-Object { $_.Extent.EndOffset -lt $cursorPosition } |\n"
       "        Select-Object -Skip 1 | ForEach-Object { $_.ToString() })\n"
       "    # The command path: leading words that name sub-commands, skipping flags\n"
       "    # and the values of flags that take one.\n"
       "    $path = ''\n"
       "    $expectValue = $null\n"
       "    for ($i = 0; $i -lt $words.Count; $i++) {\n"
       "        $w = $words[$i]\n"
       "        $flag = $tree[$path].Flags | Where-Object { $_.Forms -contains $w } | "
       "Select-Object -First 1\n"
       "        if ($flag) {\n"
       "            if ($flag.TakesValue) {\n"
       "                if ($i -eq $words.Count - 1) { $expectValue = $flag } else { $i++ }\n"
       "            }\n"
       "            continue\n"
       "        }\n"
       "        if ($w.StartsWith('-')) { continue }\n"
       "        $names = @($tree[$path].Subcommands | ForEach-Object { $_.Name })\n"
       "        if ($names -notcontains $w) { break }\n"
       "        $path = ($path + ' ' + $w).Trim()\n"
       "    }\n"
       "    $offers = @()\n"
       "    if ($expectValue) {\n"
       "        # A flag's value: one of its fixed values, else left to file names.\n"
       "        foreach ($v in $expectValue.Values) {\n"
       "            $offers += @{ Text = $v; Tip = $v; Kind = 'ParameterValue' }\n"
       "        }\n"
       "    } elseif ($wordToComplete.StartsWith('-')) {\n"
       "        foreach ($f in $tree[$path].Flags) {\n"
       "            $tip = if ($f.Usage) { $f.Usage } else { $f.Forms[0] }\n"
       "            foreach ($form in $f.Forms) {\n"
       "                $offers += @{ Text = $form; Tip = $tip; Kind = 'ParameterName' }\n"
       "            }\n"
       "        }\n"
       "    } else {\n"
       "        # help takes the name of a command.\n"
       "        $at = if ($path -eq 'help') { '' } else { $path }\n"
       "        foreach ($c in $tree[$at].Subcommands) {\n"
       "            $tip = if ($c.Text) { $c.Text } else { $c.Name }\n"
       "            $offers += @{ Text = $c.Name; Tip = $tip; Kind = 'Command' }\n"
       "        }\n"
       "    }\n"
       "    foreach ($o in $offers) {\n"
       "        if ($o.Text.StartsWith($wordToComplete, [StringComparison]::Ordinal)) {\n"
       "            [System.Management.Automation.CompletionResult]::new($o.Text, $o.Text, "
       "$o.Kind, $o.Tip)\n"
       "        }\n"
       "    }\n"
       "}\n";
  return s;
}

}  // namespace klumo::docgen
