// The first document of a YAML text as a small tree, read by libyaml, the
// reference reader: a text it cannot read to the end of that document is
// refused with libyaml's own account of the fault and its line, never read
// in part.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace klumo::releasespec {

struct YamlNode {
  enum Kind { Null, Scalar, Sequence, Map };
  Kind kind = Null;
  // A scalar's text; its tag: "?" for a plain scalar without one, "!" for a
  // quoted or block one without one, else the tag in full
  // ("tag:yaml.org,2002:int" for "!!int").
  std::string value, tag;
  int line = 1;  // where the node starts, from 1
  // A sequence's items, or a map's keys and values in turns, as indexes
  // into YamlTree::nodes. An alias is the index of the node it names, so a
  // node may be reached more than once, and from inside itself.
  std::vector<std::size_t> children;
};

struct YamlTree {
  std::vector<YamlNode> nodes;  // nodes[0] is the document's root
  const YamlNode& at(std::size_t i) const { return nodes[i]; }
};

// Collections nested deeper than this end the read: no spec comes close.
inline constexpr int kMaxYamlDepth = 1000;

// Reads the first document of `text` (UTF-8). An empty text, or one with only
// comments, gives a tree whose root is Null. Errors read
// "yaml: line N: <what libyaml found>".
Result<YamlTree> readYamlTree(std::string_view text);

}  // namespace klumo::releasespec
