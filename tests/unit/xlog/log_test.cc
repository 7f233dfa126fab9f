#include "xlog/log.h"

#include <gtest/gtest.h>

#include <regex>

#include "xlog/xlog.h"

namespace klumo::xlog::log {
namespace {

struct Sink {
  std::vector<std::string> lines;
  Writer writer() {
    return [this](std::string_view s) {
      lines.emplace_back(s);
      return Error();
    };
  }
};

TEST(LevelLogger, StdLineLayout) {
  Sink sink;
  Logger l(sink.writer(), "", LstdFlags);
  auto where = klumo::SourceLocation::current();
  ASSERT_FALSE(l.Output("REQ", Lerror, where, "boom"));
  ASSERT_FALSE(l.Output("", Linfo, where, "ends\n"));
  ASSERT_EQ(sink.lines.size(), 2u);
  // sourceFile() has its own table below.
  std::string pos =
      sourceFile(where.file_name(), LstdFlags) + ":" + std::to_string(where.line()) + ": ";
  std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} )");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(sink.lines[0], m, stamp));
  EXPECT_EQ(m.position(0), 0);
  EXPECT_EQ(sink.lines[0].substr(27), "[REQ][ERROR] " + pos + "boom\n");
  // No brackets without an id; no second line break.
  EXPECT_EQ(sink.lines[1].substr(27), "[INFO] " + pos + "ends\n");
}

TEST(LevelLogger, ThresholdDropsLowerLevelsAndCounts) {
  Sink sink;
  Logger l(sink.writer(), "p ", Llevel);
  auto where = klumo::SourceLocation::current();
  l.Output("", Ldebug, where, "dropped");
  l.Output("", Lerror, where, "kept");
  l.SetOutputLevel(Ldebug);
  l.Output("", Ldebug, where, "now kept");
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"p [ERROR]kept\n", "p [DEBUG]now kept\n"}));
  auto stats = l.levelStats();
  EXPECT_EQ(stats[Ldebug], 1u);
  EXPECT_EQ(stats[Lerror], 1u);
}

TEST(LevelLogger, SourceFileShortening) {
  struct Case {
    const char* path;
    int flag;
    const char* want;
  } cases[] = {
      {"/w/src/rpc/client.cc", Lshortfile | Lmodule, "rpc/client.cc"},
      {"/w/src/a/src/b.cc", Lshortfile | Lmodule, "b.cc"},
      {"/w/x/client.cc", Lshortfile | Lmodule, "/w/x/client.cc"},
      {"/w/src/rpc/client.cc", Lshortfile, "client.cc"},
      {"client.cc", Lshortfile, "client.cc"},
      {"/w/src/rpc/client.cc", Llongfile, "/w/src/rpc/client.cc"},
  };
  for (const auto& c : cases) EXPECT_EQ(sourceFile(c.path, c.flag), c.want) << c.path;
}

TEST(RequestLogger, WritesThroughStdWithItsId) {
  Sink sink;
  Std().SetOutput(sink.writer());
  xlog::Logger rl("RID");
  rl.Debugf("hidden {}", 1);
  rl.Errorf("start at {}, do at {}", "a", "b");
  Std().SetOutput(fdWriter(2));
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_NE(sink.lines[0].find("[RID][ERROR] "), std::string::npos) << sink.lines[0];
  EXPECT_TRUE(sink.lines[0].ends_with(": start at a, do at b\n")) << sink.lines[0];
}

}  // namespace
}  // namespace klumo::xlog::log
