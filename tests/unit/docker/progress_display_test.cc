#include "docker/progress_display.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "os/stdio.h"

namespace klumo::docker {
namespace {

// A push as the Engine streams it: a plain line, two layers updated in place,
// a plain line that ends the block, an aux record that is not shown.
const char* kPush =
    "{\"status\":\"The push refers to repository [r/app]\"}\n"
    "{\"status\":\"Preparing\",\"progressDetail\":{},\"id\":\"aaa\"}\n"
    "{\"status\":\"Preparing\",\"progressDetail\":{},\"id\":\"bbb\"}\n"
    "{\"status\":\"Pushing\",\"progressDetail\":{\"current\":1,\"total\":2},"
    "\"progress\":\"[=\\u003e ] 1B/2B\",\"id\":\"aaa\"}\n"
    "{\"status\":\"Pushed\",\"progressDetail\":{},\"id\":\"bbb\"}\n"
    "{\"status\":\"1.0: digest: sha256:00 size: 527\"}\n"
    "{\"progressDetail\":{},\"aux\":{\"Tag\":\"1.0\"}}\n";

const char* kPushShown =
    "The push refers to repository [r/app]\n"
    "\n\x1b[1A\x1b[2K\raaa: Preparing \r\x1b[1B"
    "\n\x1b[1A\x1b[2K\rbbb: Preparing \r\x1b[1B"
    "\x1b[2A\x1b[2K\raaa: Pushing [=> ] 1B/2B\r\x1b[2B"
    "\x1b[1A\x1b[2K\rbbb: Pushed \r\x1b[1B"
    "1.0: digest: sha256:00 size: 527\n";

TEST(ProgressDisplay, RedrawsLayerLinesInPlace) {
  StringWriter out;
  ProgressDisplay d(out);
  EXPECT_FALSE(d.feed(kPush));
  EXPECT_FALSE(d.finish());
  EXPECT_EQ(out.str(), kPushShown);
}

TEST(ProgressDisplay, ReadsMessagesSplitAnywhere) {
  // Byte by byte, the display shows the same as from one chunk, and shows
  // each message as soon as its last byte has arrived.
  StringWriter out;
  ProgressDisplay d(out);
  std::string all = kPush;
  for (char c : all) ASSERT_FALSE(d.feed(std::string_view(&c, 1)));
  EXPECT_FALSE(d.finish());
  EXPECT_EQ(out.str(), kPushShown);

  StringWriter partial;
  ProgressDisplay p(partial);
  EXPECT_FALSE(p.feed("{\"status\":\"a}{\\\"\"}{\"status\":"));
  EXPECT_EQ(partial.str(), "a}{\"\n");
}

TEST(ProgressDisplay, PlainLineStartsANewBlock) {
  StringWriter out;
  ProgressDisplay d(out);
  EXPECT_FALSE(
      d.feed("{\"status\":\"Waiting\",\"progressDetail\":{},\"id\":\"aaa\"}"
             "{\"status\":\"Digest: x\"}"
             "{\"status\":\"Done\",\"progressDetail\":{},\"id\":\"aaa\"}"
             "{\"status\":\"Already exists\",\"id\":\"ccc\"}"
             "{\"stream\":\"Step 1\\n\"}"));
  EXPECT_EQ(out.str(),
            "\n\x1b[1A\x1b[2K\raaa: Waiting \r\x1b[1B"
            "Digest: x\n"
            "\n\x1b[1A\x1b[2K\raaa: Done \r\x1b[1B"
            "ccc: Already exists\n"
            "Step 1\n");
}

TEST(ProgressDisplay, EndsWithTheFirstError) {
  struct Case {
    const char* stream;
    const char* error;
    const char* shown;
  } cases[] = {
      {"{\"status\":\"Preparing\"}\n"
       "{\"errorDetail\":{\"message\":\"unauthorized: authentication required\"},"
       "\"error\":\"unauthorized: authentication required\"}\n"
       "{\"status\":\"never shown\"}",
       "unauthorized: authentication required", "Preparing\n"},
      {"{\"error\":\"only the short form\"}", "only the short form", ""},
      {"{\"status\":\"a\"}\nnot json\n", "invalid progress message from the Docker daemon", "a\n"},
      {"[1,2]", "invalid progress message from the Docker daemon", ""},
      {"{\"status\":5}", "invalid progress message from the Docker daemon", ""},
      {"{\"status\":\"a\",}", "invalid progress message from the Docker daemon", ""},
  };
  for (const Case& c : cases) {
    StringWriter out;
    ProgressDisplay d(out);
    Error err = d.feed(c.stream);
    EXPECT_EQ(err.text(), c.error) << c.stream;
    EXPECT_EQ(d.feed("{\"status\":\"later\"}").text(), c.error) << c.stream;
    EXPECT_EQ(d.finish().text(), c.error) << c.stream;
    EXPECT_EQ(out.str(), c.shown) << c.stream;
  }
}

TEST(ProgressDisplay, StreamCutInsideAMessage) {
  StringWriter out;
  ProgressDisplay d(out);
  EXPECT_FALSE(d.feed("{\"status\":\"a\"}\n{\"status\":\"Pus"));
  EXPECT_EQ(d.finish().text(), "unexpected EOF");
  EXPECT_EQ(out.str(), "a\n");

  ProgressDisplay empty(out);
  EXPECT_FALSE(empty.finish());
}

TEST(ProgressDisplay, FitsLayerLinesToTheTerminalWidth) {
  // The width as an 80-column terminal reports it.
  int master = -1, slave = -1;
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = 80;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const size_t ptyWidth = os::terminalWidth(slave);
  ::close(slave);
  ::close(master);
  EXPECT_EQ(ptyWidth, 80u);
  EXPECT_EQ(os::terminalWidth(-1), 0u);

  const std::string bar = "[============>                                      ]";
  const std::string push =
      "{\"status\":\"Pushing\",\"progressDetail\":{\"current\":1146880,"
      "\"total\":4411373},\"progress\":\"" +
      bar + "  1.147MB/4.411MB\",\"id\":\"a1b2c3d4e5f6\"}";
  const std::string whole = "a1b2c3d4e5f6: Pushing " + bar + "  1.147MB/4.411MB";
  struct Case {
    size_t width;
    std::string stream, line;
  } cases[] = {
      {0, push, whole},  // width unknown: the line as the Engine sent it
      {120, push, whole},
      {110, push, whole},
      {ptyWidth, push, "a1b2c3d4e5f6: Pushing  1.147MB/4.411MB"},
      {30, push, "a1b2c3d4e5f6: Pushing  1.147M"},
      // A bar with no counts goes entirely; text without a bar stays.
      {80, R"({"status":"Pushing","progressDetail":{},"progress":"[==>  ]","id":"aaa"})",
       "aaa: Pushing "},
      {80,
       R"({"status":"Downloading","progressDetail":{"current":5},"progress":"  5B","id":"aaa"})",
       "aaa: Downloading   5B"},
      // Cut by characters, never inside one.
      {8, R"({"status":"Wärmen","progressDetail":{},"id":"aaa"})", "aaa: Wä"},
  };
  for (const Case& c : cases) {
    StringWriter out;
    ProgressDisplay d(out, {true, c.width});
    ASSERT_FALSE(d.feed(c.stream + "{\"status\":\"a plain line is never cut, however long\"}"));
    EXPECT_EQ(out.str(),
              "\n\x1b[1A\x1b[2K\r" + c.line + "\r\x1b[1Ba plain line is never cut, however long\n")
        << c.width << " " << c.stream;
  }
}

TEST(ProgressDisplay, OnATerminalTheEngineTextCannotSteerIt) {
  const std::string stream =
      "{\"status\":\"Pushing\\u001b[2J\",\"progressDetail\":{},\"id\":\"a\\u0007\"}"
      "{\"status\":\"done\\r\\u001b]52;c;eA==\\u0007\"}"
      "{\"stream\":\"step\\u009b1A\\n\"}";
  StringWriter terminal, pipe;
  ProgressDisplay onTerminal(terminal, {true, 0}), onPipe(pipe);
  ASSERT_FALSE(onTerminal.feed(stream));
  ASSERT_FALSE(onPipe.feed(stream));
  EXPECT_EQ(terminal.str(),
            "\n\x1b[1A\x1b[2K\ra^G: Pushing^[[2J \r\x1b[1B"
            "done^M^[]52;c;eA==^G\n"
            "step^[[1A\n");
  EXPECT_EQ(pipe.str(),
            "\n\x1b[1A\x1b[2K\ra\x07: Pushing\x1b[2J \r\x1b[1B"
            "done\r\x1b]52;c;eA==\x07\n"
            "step\u009b1A\n");
}

}  // namespace
}  // namespace klumo::docker
