#include "cli/suggest.h"

#include <algorithm>
#include <numeric>

#include "text/quote.h"

namespace klumo::cli {

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
}

bool hasPrefixFold(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalFold(s.substr(0, prefix.size()), prefix);
}

}  // namespace

size_t levenshteinFold(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      size_t cost = fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::vector<std::string> suggestionsFor(const Command& parent, std::string_view typed) {
  std::vector<std::string> out;
  for (const auto& c : parent.commands()) {
    if (c->isHelpCommand()) continue;
    std::string name = c->name();
    if (levenshteinFold(typed, name) <= 2 || hasPrefixFold(name, typed)) out.push_back(name);
    for (const std::string& word : c->suggestFor) {
      if (equalFold(typed, word)) out.push_back(name);
    }
  }
  return out;
}

Error unknownCommandError(const Command& parent, const std::string& typed) {
  std::string text = "unknown command " + text::quote(typed) + " for " + text::quote(parent.name());
  std::vector<std::string> names = suggestionsFor(parent, typed);
  if (!names.empty()) {
    text += "\n\nDid you mean this?\n";
    for (const std::string& n : names) text += "\t" + n + "\n";
  }
  return newError(std::move(text));
}

}  // namespace klumo::cli
