#include "text/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "text/bunyan.h"

namespace klumo::text {
namespace {

TEST(JsonText, Strings) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xe4\xb8\x96 \xf0\x9f\x98\x80 \xef\xbf\xbd",
       "\"\xe4\xb8\x96 \xf0\x9f\x98\x80 \xef\xbf\xbd\""},
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       R"("a\u2028b\u2029")"},
      // Each byte that is not UTF-8 becomes one replacement character.
      {"x\xff\xc3(\xed\xa0\x80", R"("x\ufffd\ufffd(\ufffd\ufffd\ufffd")"},
  };
  for (const auto& [in, want] : cases) {
    std::string out;
    appendJsonString(out, in);
    EXPECT_EQ(out, want);
  }
}

// The word-at-a-time scan stops exactly at the first byte that needs a look,
// wherever it falls in a word, and takes the edges of the plain range.
TEST(JsonText, PlainPrefixStopsAtTheFirstByteToLookAt) {
  const std::string stops = std::string("\"\\<>&\x1f\x80\xff", 8) + std::string(1, '\0');
  for (char stop : stops) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string s(20, 'a');
      s[at] = stop;
      EXPECT_EQ(plainPrefix(s), at)
          << static_cast<int>(static_cast<unsigned char>(stop)) << " at " << at;
    }
  }
  const std::string edges = "\x20\x7f !~/'=\x20\x7f !~/'=xyz";
  EXPECT_EQ(plainPrefix(edges), edges.size());
  EXPECT_EQ(plainPrefix(""), 0u);
}

// A frame filled with plain texts reads as the writer writes the value;
// with any text that needs an escape it appends nothing.
TEST(JsonText, FrameFillsTheWritersLayout) {
  auto object = [](std::string_view a, std::string_view b) {
    JsonWriter w;
    w.beginObject().key("a").string(a).key("n").integer(7).key("b").string(b).endObject();
    return w.take();
  };
  const JsonFrame frame(object(JsonFrame::kHole, JsonFrame::kHole));
  EXPECT_EQ(frame.holes(), 2u);
  std::string out = "x";
  EXPECT_TRUE(frame.appendPlain(out, {"one two", ""}));
  EXPECT_EQ(out, "x" + object("one two", ""));
  for (std::string_view bad : {"a<b", "q\"", "\xc3\xa9", "\n"}) {
    EXPECT_FALSE(frame.appendPlain(out, {"ok", bad})) << bad;
    EXPECT_FALSE(frame.appendPlain(out, {bad, "ok"})) << bad;
  }
  EXPECT_FALSE(frame.appendPlain(out, {"too few"}));
  EXPECT_EQ(out, "x" + object("one two", ""));
}

TEST(JsonText, WriterNestsCompactly) {
  JsonWriter w;
  w.beginObject();
  w.key("a").integer(-3);
  w.key("b").beginArray().unsignedInteger(18446744073709551615u).boolean(true).null().endArray();
  w.key("c").beginObject().endObject();
  w.key("d")
      .beginArray()
      .beginObject()
      .key("x")
      .string("y")
      .endObject()
      .beginArray()
      .endArray()
      .endArray();
  w.key("e").raw("1.5");
  w.endObject();
  EXPECT_EQ(w.text(),
            R"({"a":-3,"b":[18446744073709551615,true,null],"c":{},"d":[{"x":"y"},[]],"e":1.5})");
}

TEST(JsonText, JsonOfValues) {
  std::optional<std::map<std::string, std::string>> absent;
  EXPECT_EQ(json(absent), "");
  std::map<std::string, std::string> env = {{"b", "2"}, {"B", "<"}, {"a", "1"}, {"\xc3\xa9", "e"}};
  EXPECT_EQ(json(env), "{\"B\":\"\\u003c\",\"a\":\"1\",\"b\":\"2\",\"\xc3\xa9\":\"e\"}");
  EXPECT_EQ(json(std::vector<int>{}), "[]");
  EXPECT_EQ(json(std::optional<std::vector<std::string>>(std::vector<std::string>{"x"})),
            R"(["x"])");
  EXPECT_EQ(json(std::string("t")), R"("t")");
}

TEST(Bunyan, ExactLine) {
  EXPECT_EQ(json(recode_bunyan("i-1", "ok", "t", "stdout")),
            R"({"hostname":"i-1","msg":"ok","time":"t","name":"stdout","pid":0,"level":20,"v":0})");
  EXPECT_EQ(
      json(recode_bunyan("i<2", "a&b", "2016-10-17T08:00:00Z", "stderr")),
      R"({"hostname":"i\u003c2","msg":"a\u0026b","time":"2016-10-17T08:00:00Z","name":"stderr","pid":0,"level":20,"v":0})");
}

TEST(Bunyan, Levels) {
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"TRACE x", 10},
      {"DEBUG", 20},
      {"[INFO] started", 30},
      {"WARNING: low disk", 40},
      {"xERRORx", 50},
      {"FATAL", 60},
      // Several names: the most severe wins.
      {"INFO: got ERROR from peer", 50},
      {"DEBUG then TRACE", 20},
      // Names are case-sensitive.
      {"error: lower case", 20},
      {"Info", 20},
      {"", 20},
  };
  for (const auto& [msg, level] : cases)
    EXPECT_EQ(recode_bunyan("i", msg, "t", "stdout").Level, level) << msg;
}

}  // namespace
}  // namespace klumo::text
