#include "releasespec/yaml_tree.h"

#include <yaml.h>

#include <algorithm>
#include <map>

namespace klumo::releasespec {

namespace {

// libyaml's parser and its current event, released on every path out.
class Events {
 public:
  explicit Events(std::string_view text) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (!ok_) return;
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
  }
  ~Events() {
    if (has_) yaml_event_delete(&event_);
    if (ok_) yaml_parser_delete(&parser_);
  }
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;

  bool next() {
    if (has_) yaml_event_delete(&event_);
    has_ = ok_ && yaml_parser_parse(&parser_, &event_) != 0;
    return has_;
  }
  const yaml_event_t& event() const { return event_; }
  const yaml_parser_t& parser() const { return parser_; }
  bool initialized() const { return ok_; }

 private:
  yaml_parser_t parser_{};
  yaml_event_t event_{};
  bool ok_ = false, has_ = false;
};

Error lineError(std::size_t line, const std::string& msg) {
  return newError("yaml: line " + std::to_string(line) + ": " + msg);
}

// What libyaml found, on the line where the construct that failed began
// (an unterminated quote is reported where it opens, not at the end of the
// file), with the construct named: "while scanning a quoted scalar: found
// unexpected end of stream".
Error parserError(const yaml_parser_t& p, std::string_view text) {
  std::string problem = p.problem ? p.problem : "unknown problem parsing YAML content";
  if (p.error == YAML_MEMORY_ERROR) return newError("yaml: out of memory");
  if (p.error == YAML_READER_ERROR) {
    // The reader counts bytes, not lines.
    std::size_t upTo = std::min(p.problem_offset, text.size());
    auto line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + upTo, '\n')) + 1;
    return lineError(line, problem);
  }
  if (p.context) {
    return lineError(p.context_mark.line + 1, std::string(p.context) + ": " + problem);
  }
  return lineError(p.problem_mark.line + 1, problem);
}

std::string textOf(const yaml_char_t* s) {
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

bool isNullText(std::string_view v) {
  return v.empty() || v == "~" || v == "null" || v == "Null" || v == "NULL";
}

}  // namespace

Result<YamlTree> readYamlTree(std::string_view text) {
  YamlTree tree;
  Events ev(text);
  if (!ev.initialized()) return newError("yaml: out of memory");
  std::map<std::string, std::size_t> anchors;
  std::vector<std::size_t> open;  // the collections being filled, innermost last

  // Adds a node where the document stands, under the innermost collection.
  auto place = [&](YamlNode node, const yaml_char_t* anchor) {
    std::size_t index = tree.nodes.size();
    tree.nodes.push_back(std::move(node));
    if (!open.empty()) tree.nodes[open.back()].children.push_back(index);
    if (anchor) anchors[textOf(anchor)] = index;
    return index;
  };

  while (true) {
    if (!ev.next()) return parserError(ev.parser(), text);
    const yaml_event_t& e = ev.event();
    int line = static_cast<int>(e.start_mark.line) + 1;
    switch (e.type) {
      case YAML_STREAM_START_EVENT:
      case YAML_DOCUMENT_START_EVENT:
      case YAML_NO_EVENT: break;
      case YAML_DOCUMENT_END_EVENT:
      case YAML_STREAM_END_EVENT:
        // Only the first document is read; what follows is never parsed.
        if (tree.nodes.empty()) tree.nodes.push_back(YamlNode{});
        return tree;
      case YAML_ALIAS_EVENT: {
        auto it = anchors.find(textOf(e.data.alias.anchor));
        if (it == anchors.end()) {
          return lineError(static_cast<std::size_t>(line),
                           "unknown anchor '" + textOf(e.data.alias.anchor) + "' referenced");
        }
        if (open.empty()) return tree;  // cannot happen: an alias needs an anchor before it
        tree.nodes[open.back()].children.push_back(it->second);
        break;
      }
      case YAML_SCALAR_EVENT: {
        YamlNode n;
        n.line = line;
        n.value.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        bool plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
        if (e.data.scalar.tag && !(e.data.scalar.tag[0] == '!' && e.data.scalar.tag[1] == 0)) {
          n.tag = textOf(e.data.scalar.tag);
        } else {
          n.tag = plain && !e.data.scalar.tag ? "?" : "!";
        }
        n.kind = n.tag == "?" && isNullText(n.value) ? YamlNode::Null : YamlNode::Scalar;
        place(std::move(n), e.data.scalar.anchor);
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        if (static_cast<int>(open.size()) >= kMaxYamlDepth) {
          return lineError(static_cast<std::size_t>(line), "the document is nested too deeply");
        }
        YamlNode n;
        n.line = line;
        bool seq = e.type == YAML_SEQUENCE_START_EVENT;
        n.kind = seq ? YamlNode::Sequence : YamlNode::Map;
        open.push_back(
            place(std::move(n), seq ? e.data.sequence_start.anchor : e.data.mapping_start.anchor));
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        if (!open.empty()) open.pop_back();
        break;
    }
  }
}

}  // namespace klumo::releasespec
