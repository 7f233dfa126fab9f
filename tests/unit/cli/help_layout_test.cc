// The help layout on a small tree that uses what the program's own tree
// does not: a long command name, a visible inherited flag, quoted defaults.
#include <gtest/gtest.h>

#include "cli/command.h"

namespace klumo::cli {
namespace {

struct Tree {
  bool verbose = false, dry = false;
  std::string label;
  std::uint64_t count = 0;
  StringWriter out, err;
  Command root;
  Command* child = nullptr;

  Tree() {
    root.use = "tool <command>";
    root.shortText = "  A tool.  \n";
    root.footer = "tool 1.0";
    root.out = &out;
    root.err = &err;
    root.groups = {{"Main", "Extra"},
                   [](const std::string& n) { return n == "b" ? "Main" : "Extra"; }};
    root.persistentFlags().addSwitch(&verbose, "verbose", 'V', false, "Talk more.");
    auto c = std::make_unique<Command>();
    c->use = "a-rather-long-name <x>";
    c->shortText = "Long.";
    c->example = "  tool a-rather-long-name 1";
    c->flags().addText(&label, "label", 'l', "say \"hi\"\n", "");
    c->flags().addUnsigned(&count, "count", 0, 3, "How many.");
    c->flags().addSwitch(&dry, "dry", 0, true, "Dry run.");
    c->run = [](Command&, const std::vector<std::string>&) { return Error(); };
    child = &root.add(std::move(c));
    auto b = std::make_unique<Command>();
    b->use = "b";
    b->shortText = "Bee.";
    root.add(std::move(b));
  }
};

TEST(HelpLayout, RootListsGroupsWithTheWidestName) {
  Tree t;
  ASSERT_FALSE(execute(t.root, {"--help"}));
  EXPECT_EQ(t.out.str(),
            "A tool.\n\n"
            "Usage:\n  tool <command> [flags]\n\n"
            "Main Commands:\n  b                  Bee.\n\n"
            "Extra Commands:\n  a-rather-long-name Long.\n\n"
            "Flags:\n"
            "  -h, --help      help for tool\n"
            "  -V, --verbose   Talk more.\n\n"
            "tool 1.0\n");
}

TEST(HelpLayout, SubCommandWithDefaultsAndAVisibleInheritedFlag) {
  Tree t;
  ASSERT_FALSE(execute(t.root, {"a-rather-long-name", "-h"}));
  EXPECT_EQ(t.out.str(),
            "Long.\n\n"
            "Usage:\n  tool a-rather-long-name <x> [flags]\n\n"
            "Examples:\n  tool a-rather-long-name 1\n\n"
            "Flags:\n"
            "      --count uint     How many. (default 3)\n"
            "      --dry            Dry run. (default true)\n"
            "  -h, --help           help for a-rather-long-name\n"
            "  -l, --label string    (default \"say \\\"hi\\\"\\n\")"
            "\n\n"  // for the inherited flag, which is not listed
            "\n\n"
            "tool 1.0\n");
}

TEST(HelpLayout, NoFlagsPlaceholderTwice) {
  Tree t;
  t.child->use = "a-rather-long-name [flags] <x>";
  ASSERT_FALSE(execute(t.root, {"help", "a-rather-long-name"}));
  EXPECT_NE(t.out.str().find("Usage:\n  tool a-rather-long-name [flags] <x>\n"), std::string::npos);
}

}  // namespace
}  // namespace klumo::cli
