// Reading lumo.yaml into buildArgs. Type mismatches are collected and
// reported together, one line each, so a user fixes a spec in one pass;
// anything that makes the rest of the document meaningless (a syntax error,
// runaway aliasing) stops the read at once.

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <set>
#include <vector>

#include "releasespec/release_spec.h"
#include "releasespec/yaml_scalar.h"
#include "text/utf8.h"

namespace klumo::commands {

namespace {

int lineOf(const YAML::Node& n) { return n.Mark().line + 1; }

Error readerError(const YAML::Mark& mark, const std::string& msg) {
  if (mark.is_null()) return newError("yaml: " + msg);
  return newError("yaml: line " + std::to_string(mark.line + 1) + ": " + msg);
}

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
  explicit SpecReader(std::size_t nodeBudget) : budget_(nodeBudget) {}

  void document(const YAML::Node& root, buildArgs& out) {
    if (!spend() || root.IsNull()) return;
    if (!root.IsMap()) return mismatch(root, "commands.buildArgs");
    forEachKey(root, [&](const std::string& key, const YAML::Node& v) {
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

  void mismatch(const YAML::Node& n, std::string_view into) {
    std::string shown;
    std::string tag;
    if (n.IsScalar()) {
      tag = scalarShortTag(n.Tag(), n.Scalar());
      shown = " `" + clip(n.Scalar()) + "`";
    } else {
      tag = n.IsSequence() ? "!!seq" : "!!map";
    }
    mismatches_.push_back("line " + std::to_string(lineOf(n)) + ": cannot unmarshal " + tag +
                          shown + " into " + std::string(into));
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
  void forEachKey(const YAML::Node& map, F&& f) {
    std::set<std::string> seen;
    for (const auto& kv : map) {
      if (!spend()) return;
      const YAML::Node& key = kv.first;
      if (!key.IsScalar()) continue;
      if (!seen.insert(key.Scalar()).second) {
        mismatches_.push_back("line " + std::to_string(lineOf(key)) + ": key \"" + key.Scalar() +
                              "\" already set in map");
        continue;
      }
      f(key.Scalar(), kv.second);
    }
  }

  // A text field takes any scalar exactly as written: 1.10 stays "1.10".
  void text(const YAML::Node& n, std::string& out) {
    if (!spend() || n.IsNull()) return;
    if (!n.IsScalar()) return mismatch(n, "string");
    out = n.Scalar();
  }

  void unsignedNumber(const YAML::Node& n, uint64_t& out) {
    if (!spend() || n.IsNull()) return;
    if (n.IsScalar() && scalarShortTag(n.Tag(), n.Scalar()) == "!!int") {
      if (auto v = parseUnsignedScalar(n.Scalar())) {
        out = *v;
        return;
      }
    }
    mismatch(n, "uint64");
  }

  void health(const YAML::Node& n, healthCheck& out) {
    if (!spend() || n.IsNull()) return;
    if (!n.IsMap()) return mismatch(n, "commands.healthCheck");
    forEachKey(n, [&](const std::string& key, const YAML::Node& v) {
      if (key == "path")
        text(v, out.Path);
      else if (key == "timeout")
        unsignedNumber(v, out.Timeout);
    });
  }

  void textList(const YAML::Node& n, std::vector<std::string>& out) {
    if (!spend() || n.IsNull()) return;
    if (!n.IsSequence()) return mismatch(n, "[]string");
    out.clear();
    for (const auto& item : n) {
      if (exhausted_) return;
      text(item, out.emplace_back());
    }
  }

  void env(const YAML::Node& n, std::optional<EnvMap>& out) {
    if (!spend() || n.IsNull()) return;
    if (!n.IsMap()) return mismatch(n, "map[string][]api.EnvVariable");
    EnvMap& scopes = out.emplace();
    forEachKey(n,
               [&](const std::string& scope, const YAML::Node& v) { envList(v, scopes[scope]); });
  }

  void envList(const YAML::Node& n, std::vector<EnvVariable>& out) {
    if (!spend() || n.IsNull()) return;
    if (!n.IsSequence()) return mismatch(n, "[]api.EnvVariable");
    for (const auto& item : n) {
      if (exhausted_) return;
      envVariable(item, out.emplace_back());
    }
  }

  void envVariable(const YAML::Node& n, EnvVariable& out) {
    if (!spend() || n.IsNull()) return;
    if (!n.IsMap()) return mismatch(n, "api.EnvVariable");
    forEachKey(n, [&](const std::string& key, const YAML::Node& v) {
      if (key == "key")
        text(v, out.Key);
      else if (key == "value")
        text(v, out.Value);
    });
  }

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
  YAML::Node root;
  try {
    // Only the first document of the file is read.
    root = YAML::Load(std::string(content));
  } catch (const YAML::DeepRecursion& e) {
    return readerError(e.mark, "the document is nested too deeply");
  } catch (const YAML::Exception& e) {
    return readerError(e.mark, e.msg);
  }

  buildArgs args;
  SpecReader reader(content.size() + 64);
  try {
    reader.document(root, args);
  } catch (const YAML::Exception& e) {
    return readerError(e.mark, e.msg);
  }
  if (reader.exhausted()) return newError("yaml: document contains excessive aliasing");
  if (!reader.mismatches().empty()) {
    std::string text = "yaml: unmarshal errors:";
    for (const auto& m : reader.mismatches()) text += "\n  " + m;
    return newError(std::move(text));
  }
  return args;
}

}  // namespace klumo::commands
