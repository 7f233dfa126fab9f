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
      {"\xe4\xb8\x96 \xf0\x9f\x98\x80 \xef\xbf\xbd", "\"\xe4\xb8\x96 \xf0\x9f\x98\x80 \xef\xbf\xbd\""},
      {"a\xe2\x80\xa8" "b\xe2\x80\xa9", R"("a\u2028b\u2029")"},
      // Each byte that is not UTF-8 becomes one replacement character.
      {"x\xff\xc3(\xed\xa0\x80", R"("x\ufffd\ufffd(\ufffd\ufffd\ufffd")"},
  };
  for (const auto& [in, want] : cases) {
    std::string out;
    appendJsonString(out, in);
    EXPECT_EQ(out, want);
  }
}

TEST(JsonText, WriterNestsCompactly) {
  JsonWriter w;
  w.beginObject();
  w.key("a").integer(-3);
  w.key("b").beginArray().unsignedInteger(18446744073709551615u).boolean(true).null().endArray();
  w.key("c").beginObject().endObject();
  w.key("d").beginArray().beginObject().key("x").string("y").endObject().beginArray().endArray().endArray();
  w.key("e").raw("1.5");
  w.endObject();
  EXPECT_EQ(w.text(), R"({"a":-3,"b":[18446744073709551615,true,null],"c":{},"d":[{"x":"y"},[]],"e":1.5})");
}

TEST(JsonText, JsonOfValues) {
  std::optional<std::map<std::string, std::string>> absent;
  EXPECT_EQ(json(absent), "");
  std::map<std::string, std::string> env = {{"b", "2"}, {"B", "<"}, {"a", "1"}, {"\xc3\xa9", "e"}};
  EXPECT_EQ(json(env), "{\"B\":\"\\u003c\",\"a\":\"1\",\"b\":\"2\",\"\xc3\xa9\":\"e\"}");
  EXPECT_EQ(json(std::vector<int>{}), "[]");
  EXPECT_EQ(json(std::optional<std::vector<std::string>>(std::vector<std::string>{"x"})), R"(["x"])");
  EXPECT_EQ(json(std::string("t")), R"("t")");
}

TEST(Bunyan, ExactLine) {
  EXPECT_EQ(json(recode_bunyan("i-1", "ok", "t", "stdout")),
            R"({"hostname":"i-1","msg":"ok","time":"t","name":"stdout","pid":0,"level":20,"v":0})");
  EXPECT_EQ(json(recode_bunyan("i<2", "a&b", "2016-10-17T08:00:00Z", "stderr")),
            R"({"hostname":"i\u003c2","msg":"a\u0026b","time":"2016-10-17T08:00:00Z","name":"stderr","pid":0,"level":20,"v":0})");
}

TEST(Bunyan, Levels) {
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"TRACE x", 10}, {"DEBUG", 20}, {"[INFO] started", 30}, {"WARNING: low disk", 40},
      {"xERRORx", 50}, {"FATAL", 60},
      // Several names: the most severe wins.
      {"INFO: got ERROR from peer", 50}, {"DEBUG then TRACE", 20},
      // Names are case-sensitive.
      {"error: lower case", 20}, {"Info", 20}, {"", 20},
  };
  for (const auto& [msg, level] : cases) EXPECT_EQ(recode_bunyan("i", msg, "t", "stdout").Level, level) << msg;
}

}  // namespace
}  // namespace klumo::text
