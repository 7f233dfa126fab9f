/*
 * Checks the include rules on two trees: the project's own, which must give an empty report, and a
 * small one written to a temporary folder, whose report must match exactly. Both tests parse the
 * order from CMake text with readModuleOrder, assert the resulting lists, and only then call
 * includeViolations, so a failed parse is not mistaken for a layout problem.
 */
#include "layout/include_order.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace klumo::testing {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives empty text, which the caller then sees as empty order lists.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(IncludeOrder, EveryIncludeOfTheTreeFollowsTheModuleOrder) {
  const fs::path root = KLUMO_SOURCE_DIR;
  ModuleOrder order = readModuleOrder(readFile(root / "src/CMakeLists.txt"),
                                      readFile(root / "lumod/CMakeLists.txt"));
  ASSERT_FALSE(order.modules.empty()) << "no KLUMO_MODULES in src/CMakeLists.txt";
  ASSERT_FALSE(order.lumodModules.empty()) << "no KLUMO_LUMOD_MODULES in src/CMakeLists.txt";
  ASSERT_FALSE(order.lumodLayers.empty()) << "no LUMOD_LAYERS in lumod/CMakeLists.txt";
  EXPECT_EQ(joined(includeViolations(order, root)), "");
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// The check itself: a small tree with one include of each kind.
TEST(IncludeOrder, ReportsEveryWrongWayInclude) {
  TempDir dir;
  const fs::path root = dir.path();
  ModuleOrder order =
      readModuleOrder("set(KLUMO_MODULES base api\n  shell)\nset(KLUMO_LUMOD_MODULES base)\n",
                      "set(LUMOD_LAYERS state model)\n");
  ASSERT_EQ(order.modules, (std::vector<std::string>{"base", "api", "shell"}));
  ASSERT_EQ(order.lumodModules, (std::vector<std::string>{"base"}));
  ASSERT_EQ(order.lumodLayers, (std::vector<std::string>{"state", "model"}));

  // None of these three is reported: the module's own header, an angle-bracket include, and a
  // quoted name without a folder.
  write(root / "src/base/a.h",
        "#include \"base/b.h\"\n#include <string>\n#include \"local.inc\"\n");
  // Going down to base is allowed; going up to shell is reported, even with spaces around the #.
  write(root / "src/api/c.cc", "#include \"base/a.h\"\n  #  include \"shell/env.h\"\n");
  write(root / "src/shell/d.cc", "#include \"api/c.h\"\n#include \"lumod/x.h\"\n");
  // A source directly under src belongs to no module folder, so its include of the highest module
  // gives no line.
  write(root / "src/main.cc", "#include \"shell/d.h\"\n");
  write(root / "src/extra/e.h", "");
  write(root / "lumod/main.cc", "#include \"lumod/model/m.h\"\n#include \"lumod/state/s.h\"\n");
  write(root / "lumod/f.h", "#include \"base/a.h\"\n");
  write(root / "lumod/state/s.cc",
        "#include \"lumod/state/s.h\"\n#include \"base/a.h\"\n#include \"api/c.h\"\n"
        "#include \"lumod/model/m.h\"\n#include \"lumod/g.h\"\n");
  // model lies above state, so the first include passes; the commented-out one must not add a
  // second shell line.
  write(root / "lumod/model/h.cc",
        "#include \"lumod/state/s.h\"\n#include \"shell/env.h\"\n// #include \"shell/env.h\"\n");
  write(root / "lumod/extra/x.h", "");

  // The comparison also fixes the order: unknown folders first, then src files, then lumod files.
  EXPECT_EQ(joined(includeViolations(order, root)),
            "src/extra: not in the module order\n"
            "lumod/extra: not in the layer order\n"
            "src/api/c.cc: includes \"shell/env.h\" (api may not use shell)\n"
            "src/shell/d.cc: includes \"lumod/x.h\" (lumod is not a module of src)\n"
            "lumod/f.h: not in a layer of lumod\n"
            "lumod/model/h.cc: includes \"shell/env.h\" (lumod may not use shell)\n"
            "lumod/state/s.cc: includes \"api/c.h\" (lumod may not use api)\n"
            "lumod/state/s.cc: includes \"lumod/model/m.h\" (lumod's state may not use model)\n"
            "lumod/state/s.cc: includes \"lumod/g.h\" (lumod/g.h is in no layer of lumod)\n");
}

}  // namespace
}  // namespace klumo::testing
