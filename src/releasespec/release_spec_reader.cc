// Reading lumo.yaml into buildArgs. Type mismatches are collected and
// reported together, one line each, so a user fixes a spec in one pass;
// anything that makes the rest of the document meaningless (a syntax error,
// runaway aliasing) stops the read at once.

#include <set>
#include <vector>

#include "releasespec/release_spec.h"
#include "releasespec/yaml_scalar.h"
#include "releasespec/yaml_tree.h"
#include "text/utf8.h"

namespace klumo::releasespec {

namespace {

using Node = YamlNode;

// Control characters other than tab and line breaks have no place in a
// spec and would end up verbatim in the request; invalid UTF-8 could not
// be sent as JSON text at all.
Error checkCharacters(std::string_view content) {
  int line = 1;
  for (std::size_t i = 0; i < content.size();) {
    text::DecodedRune d = text::decodeRune(content.substr(i));
    if (text::invalidAt(d))
      return newError("yaml: line " + std::to_string(line) + ": invalid UTF-8");
    char32_t r = d.rune;
    bool control = (r < 0x20 && r != '\t' && r != '\n' && r != '\r') || r == 0x7F ||
                   (r >= 0x80 && r <= 0x9F && r != 0x85);
    if (control) {
      return newError("yaml: line " + std::to_string(line) +
                      ": control characters are not allowed");
    }
    if (r == '\n') ++line;
    i += d.width;
  }
  return Error();
}

class SpecReader {
 public:
  SpecReader(const YamlTree& tree, std::size_t nodeBudget) : tree_(tree), budget_(nodeBudget) {}

  void document(buildArgs& out) {
    const Node& root = tree_.at(0);
    if (!spend() || root.kind == Node::Null) return;
    if (root.kind != Node::Map) return mismatch(root, "commands.buildArgs");
    forEachKey(root, [&](const std::string& key, const Node& v) {
      if (key == "verstr")
        text(v, out.Verstr);
      else if (key == "desc")
        text(v, out.Desc);
      else if (key == "image")
        text(v, out.Image);
      else if (key == "flavor")
        text(v, out.Flavor);
      else if (key == "network")
        text(v, out.Network);
      else if (key == "port")
        unsignedNumber(v, out.Port);
      else if (key == "mount_path")
        text(v, out.MountPath);
      else if (key == "health_check")
        health(v, out.HealthCk);
      else if (key == "log_file_paths")
        textList(v, out.LogFilePaths);
      else if (key == "evonname")
        text(v, out.EvonName);
      else if (key == "env")
        env(v, out.Env);
    });
  }

  bool exhausted() const { return exhausted_; }
  const std::vector<std::string>& mismatches() const { return mismatches_; }

 private:
  // Every node visited costs one unit. A document without aliases cannot
  // have more nodes than bytes, so running out means aliases are being
  // expanded into far more data than the file holds.
  bool spend() {
    if (budget_ == 0) exhausted_ = true;
    if (exhausted_) return false;
    --budget_;
    return true;
  }

  void mismatch(const Node& n, std::string_view into) {
    std::string shown;
    std::string tag;
    if (n.kind == Node::Scalar) {
      tag = scalarShortTag(n.tag, n.value);
      shown = " `" + clip(n.value) + "`";
    } else {
      tag = n.kind == Node::Sequence ? "!!seq" : "!!map";
    }
    mismatches_.push_back("line " + std::to_string(n.line) + ": cannot unmarshal " + tag + shown +
                          " into " + std::string(into));
  }

  // Long values are shortened in messages, cut on a character boundary.
  static std::string clip(const std::string& v) {
    if (v.size() <= 10) return v;
    std::size_t cut = 7;
    while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80) --cut;
    return v.substr(0, cut) + "...";
  }

  // Calls `f` for each scalar key of a map in document order, reporting a
  // key that appears twice; keys that are not scalars name no field.
  template <class F>
  void forEachKey(const Node& map, F&& f) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i + 1 < map.children.size(); i += 2) {
      if (!spend()) return;
      const Node& key = tree_.at(map.children[i]);
      if (key.kind != Node::Scalar) continue;
      if (!seen.insert(key.value).second) {
        mismatches_.push_back("line " + std::to_string(key.line) + ": key \"" + key.value +
                              "\" already set in map");
        continue;
      }
      f(key.value, tree_.at(map.children[i + 1]));
    }
  }

  // A text field takes any scalar exactly as written: 1.10 stays "1.10".
  void text(const Node& n, std::string& out) {
    if (!spend() || n.kind == Node::Null) return;
    if (n.kind != Node::Scalar) return mismatch(n, "string");
    out = n.value;
  }

  void unsignedNumber(const Node& n, uint64_t& out) {
    if (!spend() || n.kind == Node::Null) return;
    if (n.kind == Node::Scalar && scalarShortTag(n.tag, n.value) == "!!int") {
      if (auto v = parseUnsignedScalar(n.value)) {
        out = *v;
        return;
      }
    }
    mismatch(n, "uint64");
  }

  void health(const Node& n, healthCheck& out) {
    if (!spend() || n.kind == Node::Null) return;
    if (n.kind != Node::Map) return mismatch(n, "commands.healthCheck");
    forEachKey(n, [&](const std::string& key, const Node& v) {
      if (key == "path")
        text(v, out.Path);
      else if (key == "timeout")
        unsignedNumber(v, out.Timeout);
    });
  }

  void textList(const Node& n, std::vector<std::string>& out) {
    if (!spend() || n.kind == Node::Null) return;
    if (n.kind != Node::Sequence) return mismatch(n, "[]string");
    out.clear();
    for (std::size_t item : n.children) {
      if (exhausted_) return;
      text(tree_.at(item), out.emplace_back());
    }
  }

  void env(const Node& n, std::optional<EnvMap>& out) {
    if (!spend() || n.kind == Node::Null) return;
    if (n.kind != Node::Map) return mismatch(n, "map[string][]api.EnvVariable");
    EnvMap& scopes = out.emplace();
    forEachKey(n, [&](const std::string& scope, const Node& v) { envList(v, scopes[scope]); });
  }

  void envList(const Node& n, std::vector<EnvVariable>& out) {
    if (!spend() || n.kind == Node::Null) return;
    if (n.kind != Node::Sequence) return mismatch(n, "[]api.EnvVariable");
    for (std::size_t item : n.children) {
      if (exhausted_) return;
      envVariable(tree_.at(item), out.emplace_back());
    }
  }

  void envVariable(const Node& n, EnvVariable& out) {
    if (!spend() || n.kind == Node::Null) return;
    if (n.kind != Node::Map) return mismatch(n, "api.EnvVariable");
    forEachKey(n, [&](const std::string& key, const Node& v) {
      if (key == "key")
        text(v, out.Key);
      else if (key == "value")
        text(v, out.Value);
    });
  }

  const YamlTree& tree_;
  std::size_t budget_;
  bool exhausted_ = false;
  std::vector<std::string> mismatches_;
};

}  // namespace

Result<buildArgs> readSpec(std::string_view content) {
  if (content.size() > maxSpecSize) {
    return newError("yaml: the spec is " + std::to_string(content.size()) +
                    " bytes, more than the " + std::to_string(maxSpecSize) + " a spec may have");
  }
  if (Error err = checkCharacters(content)) return err;
  // Only the first document of the file is read.
  Result<YamlTree> tree = readYamlTree(content);
  if (tree.err) return tree.err;

  buildArgs args;
  SpecReader reader(tree.value, content.size() + 64);
  reader.document(args);
  if (reader.exhausted()) return newError("yaml: document contains excessive aliasing");
  if (!reader.mismatches().empty()) {
    std::string text = "yaml: unmarshal errors:";
    for (const auto& m : reader.mismatches()) text += "\n  " + m;
    return newError(std::move(text));
  }
  return args;
}

}  // namespace klumo::releasespec
