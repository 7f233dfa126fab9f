#include "layout/include_order.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace klumo::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> readList(const std::string& text, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex("set\\(" + name + "\\s([^)]*)\\)"))) return {};
  std::istringstream words(m[1].str());
  std::vector<std::string> list;
  for (std::string w; words >> w;) list.push_back(w);
  return list;
}

// The position of `module` in `list`, or -1.
long indexOf(const std::vector<std::string>& list, const std::string& module) {
  auto it = std::find(list.begin(), list.end(), module);
  return it == list.end() ? -1 : it - list.begin();
}

bool isSource(const fs::path& p) {
  const auto ext = p.extension();
  return ext == ".cc" || ext == ".h" || ext == ".inc";
}

// The quoted includes of a file, in order.
std::vector<std::string> quotedIncludes(const fs::path& file) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::ifstream in(file);
  std::vector<std::string> found;
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, m, include)) found.push_back(m[1].str());
  }
  return found;
}

// The module an include names: the first folder of its path, or "" for a
// file beside the includer.
std::string moduleOf(const std::string& include) {
  auto slash = include.find('/');
  return slash == std::string::npos ? std::string() : include.substr(0, slash);
}

// The layer of lumod that a path under lumod/ names ("lumod/model/x.h" ->
// "model"), or "" for a file directly under lumod/.
std::string layerOf(const std::string& pathUnderLumod) {
  auto slash = pathUnderLumod.find('/');
  return slash == std::string::npos ? std::string() : pathUnderLumod.substr(0, slash);
}

// Why lumod's `layer` may not include `inc`, or "" when it may. An empty
// `layer` is lumod's main.cc, on top of every layer.
std::string lumodRefusal(const ModuleOrder& order, const std::string& layer,
                         const std::string& inc) {
  const std::string used = moduleOf(inc);
  if (used != "lumod") {
    if (indexOf(order.lumodModules, used) >= 0) return {};
    return "lumod may not use " + used;
  }
  const std::string usedLayer = layerOf(inc.substr(used.size() + 1));
  const long usedAt = indexOf(order.lumodLayers, usedLayer);
  if (usedLayer.empty()) return inc + " is in no layer of lumod";
  if (usedAt < 0) return "lumod/" + usedLayer + " is not a layer of lumod";
  if (layer.empty() || usedAt <= indexOf(order.lumodLayers, layer)) return {};
  return "lumod's " + layer + " may not use " + usedLayer;
}

// Why `user` may not include `used`, or "" when it may. An empty `user` is
// the program's entry, which may use every module.
std::string refusal(const ModuleOrder& order, const std::string& user, const std::string& used) {
  const long usedAt = indexOf(order.modules, used);
  if (usedAt < 0) return used + " is not a module of src";
  if (user.empty() || usedAt <= indexOf(order.modules, user)) return {};
  return user + " may not use " + used;
}

}  // namespace

ModuleOrder readModuleOrder(const std::string& srcCmakeText, const std::string& lumodCmakeText) {
  return {readList(srcCmakeText, "KLUMO_MODULES"), readList(srcCmakeText, "KLUMO_LUMOD_MODULES"),
          readList(lumodCmakeText, "LUMOD_LAYERS")};
}

std::vector<std::string> includeViolations(const ModuleOrder& order, const fs::path& root) {
  std::vector<std::string> out;
  for (const std::string& m : order.lumodModules) {
    if (indexOf(order.modules, m) < 0)
      out.push_back("lumod's module " + m + " is not a module of src");
  }
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root / "src", ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && indexOf(order.modules, name) < 0) {
      out.push_back("src/" + name + ": not in the module order");
    }
  }
  for (const auto& entry : fs::directory_iterator(root / "lumod", ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && indexOf(order.lumodLayers, name) < 0) {
      out.push_back("lumod/" + name + ": not in the layer order");
    }
  }
  for (const char* top : {"src", "lumod"}) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root / top, ec)) {
      if (entry.is_regular_file() && isSource(entry.path())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const fs::path rel = fs::relative(file, root);
      // src/<module>/... or src/main.cc (the entry); lumod/<layer>/... or a
      // program's entry at lumod's top (main.cc, gen_man.cc), which may use
      // every layer.
      const std::string rest = fs::relative(file, root / top).generic_string();
      const bool lumod = std::string(top) == "lumod";
      std::string user = layerOf(rest);
      if (lumod && user.empty() && fs::path(rest).extension() != ".cc") {
        out.push_back(rel.generic_string() + ": not in a layer of lumod");
      }
      for (const std::string& inc : quotedIncludes(file)) {
        const std::string used = moduleOf(inc);
        if (used.empty()) continue;  // beside the includer: its own module
        std::string why = lumod ? lumodRefusal(order, user, inc) : refusal(order, user, used);
        if (!why.empty())
          out.push_back(rel.generic_string() + ": includes \"" + inc + "\" (" + why + ")");
      }
    }
  }
  return out;
}

}  // namespace klumo::testing
