#include "api/log_search_fast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/codec.h"
#include "api/found_logs.h"
#include "api/json_read.h"
#include "api/record_json.h"
#include "http/body.h"

namespace klumo::api {
namespace {

std::vector<std::string> flat(const std::vector<LogLine>& lines) {
  std::vector<std::string> out;
  for (const LogLine& l : lines) {
    out.push_back(std::string(l.InstanceID) + "|" + std::string(l.Message) + "|" +
                  std::string(l.Timestamp) + "|" + std::string(l.Type));
  }
  return out;
}

std::vector<std::string> flat(const FoundLogs& r) { return flat(r.lines); }
std::vector<std::string> flat(const LogSearchRet& r) { return flat(linesOf(r)); }

// A transfer that brings `bytes` in pieces of `piece` bytes, and fails with
// "connection reset" once `failAt` bytes have come.
class Pieces final : public http::Body {
 public:
  explicit Pieces(std::string bytes, std::size_t piece = 1 << 20, std::size_t failAt = SIZE_MAX)
      : bytes_(std::move(bytes)), piece_(piece), failAt_(failAt) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (at_ >= failAt_) return newError("connection reset");
    const std::size_t k = std::min({n, piece_, bytes_.size() - at_, failAt_ - at_});
    std::memcpy(buf, bytes_.data() + at_, k);
    at_ += k;
    return k;
  }

 private:
  std::string bytes_;
  std::size_t piece_, failAt_, at_ = 0;
};

// Keeps copies of what a reader gives a sink: the texts last only while
// they are given.
class Recorder final : public LineSink {
 public:
  void expect(std::size_t bytes) override { expected += std::to_string(bytes) + " "; }
  void add(const LogLine& l) override {
    lines.push_back(std::string(l.InstanceID) + "|" + std::string(l.Message) + "|" +
                    std::string(l.Timestamp) + "|" + std::string(l.Type));
  }
  void reset() override {
    lines.clear();
    ++resets;
  }
  std::string expected;
  std::vector<std::string> lines;
  int resets = 0;
};

// Whether the quick reader alone takes `body`, and the lines it gives.
bool fast(std::string_view body, std::vector<std::string>& lines,
          std::size_t slice = kLogSearchSlice, std::size_t piece = 1 << 20) {
  Pieces b{std::string(body), piece};
  Recorder sink;
  const LogSearchRest r = readLogSearchFast(b, sink, slice);
  lines = sink.lines;
  return r.done && !r.err;
}

// What the general reader makes of `body`: its error text and lines.
std::pair<std::string, std::vector<std::string>> generally(std::string_view body) {
  LogSearchRet general;
  Error err = decodeJson(body, general);
  return {err.text(), flat(general)};
}

// What the client's entry point makes of `body`, arriving in pieces and
// read in slices of the sizes given, through a sink.
std::pair<std::string, std::vector<std::string>> viaEntry(std::string_view body,
                                                          std::size_t slice = kLogSearchSlice,
                                                          std::size_t piece = 1 << 20,
                                                          int* resets = nullptr) {
  Pieces b{std::string(body), piece};
  Recorder sink;
  FoundLogs r;
  Error err = readFoundLogs(b, static_cast<int64_t>(body.size()), r, &sink, slice);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(sink.expected, std::to_string(body.size()) + " ");
  if (resets != nullptr) *resets = sink.resets;
  return {err.text(), sink.lines};
}

struct Case {
  std::string body;
  std::vector<std::string> records;
};

const std::vector<Case>& plainCases() {
  static const std::vector<Case> cases = {
      {R"({"records":[{"instance_id":"i-1","message":"ok","timestamp":"t","type":"stdout"}]})",
       {"i-1|ok|t|stdout"}},
      {" {\n\t\"records\" : [ { \"type\" : \"stderr\" , \"message\" : \"a\" } , {} ] } \r\n",
       {"|a||stderr", "|||"}},
      // The controller's own order and spelling, then the same members with
      // white space, in another order, or with some left out.
      {R"({"records":[{"instance_id":"i","message":"m","timestamp":"t","type":"y"},)"
       R"({"instance_id":"j","message":"\u006e","timestamp":"u","type":"z"}]})",
       {"i|m|t|y", "j|n|u|z"}},
      {R"({"records":[{"instance_id":"i","message":"m","timestamp":"t","type":"y" }, {"instance_id":"i", "message":"m"}]})",
       {"i|m|t|y", "i|m||"}},
      {R"({"records":[{"instance_id":"i","message":"m","type":"y"},{"type":"y","instance_id":"i"},{"message":"m"}]})",
       {"i|m||y", "i|||y", "|m||"}},
      {R"({"records":[]})", {}},
      {"{\"records\":[\n]\n}\n", {}},
      // A pretty layout, indented, members in another order.
      {"{\n  \"records\": [\n    {\n      \"timestamp\": \"t\",\n      \"type\": \"y\",\n"
       "      \"message\": \"m\",\n      \"instance_id\": \"i\"\n    },\n    {\n      \"message\": "
       "\"n\"\n    }\n  ]\n}",
       {"i|m|t|y", "|n||"}},
      // What looks like the end of a record inside a text.
      {R"({"records":[{"message":"[{},{}]"},{"message":"x},{"},{"message":"}, {\"a\":1}"}]})",
       {"|[{},{}]||", "|x},{||", "|}, {\"a\":1}||"}},
      // Escapes, including a surrogate pair and a NUL, and UTF-8 as it is.
      {R"({"records":[{"message":"\u0000","type":"\u0041\u00e9\u4e16\ud83d\ude00"}]})",
       {std::string("|\0||A\xc3\xa9\xe4\xb8\x96\xf0\x9f\x98\x80", 14)}},
      {R"({"records":[{"message":"\"\\\/\b\f\n\r\t\u003cx\u003e \u00e9\ud83d\ude00 )"
       "\xe4\xb8\x96\"}]}",
       {"|\"\\/\b\f\n\r\t<x> \xc3\xa9\xf0\x9f\x98\x80 \xe4\xb8\x96||"}},
  };
  return cases;
}

const std::vector<std::string>& otherBodies() {
  static const std::vector<std::string> bodies = {
      // Left to the general reader though valid: it decides what they give.
      R"({"records":null})",
      R"({})",
      R"({"records":[{"message":"m","extra":[1]}]})",
      "\xef\xbb\xbf{\"records\":[]}",
      "",
      "null",
      "[]",
      R"({"records":[{"message":5}]})",
      R"({"records":[{"message":null}]})",
      R"({"records":[null]})",
      R"({"records":[{"message":"a","message":"b"}]})",
      R"({"records":[{"instance_id":"i","message":"m","timestamp":"t","type":"y","type":"z"}]})",
      R"({"records":[{"instance_id":"i","instance_id":"j"}]})",
      R"({"records":[{"instance_id":"i","message":"m","timestamp":"t","type":"y",}]})",
      R"({"records":[{"instance_id":"i","message":"m","timestamp":"t","type":"y"]})",
      R"({"records":[{"msg":"a"}]})",
      R"({"other":1,"records":[]})",
      R"({"records":[],"records":null})",
      // Other members after the records, and a later "records" member (its
      // name escaped or not) that takes the place of the first.
      R"({"records":[{"message":"a"},{"message":"b"}],"other":{"records":1}})",
      R"({"records":[{"message":"a"},{"message":"b"}],"records":[{"message":"c"}]})",
      R"({"records":[{"message":"a"},{"message":"b"}],"rec\u006frds":[{"type":"d"}]})",
      "{\"records\":[{\"message\":\"a\"},\n{\"message\":\"b\"}],\n\"records\":5}",
      // A fault after some records: the error names its line and column.
      "{\"records\": [{\"message\": \"a\"},\n  {\"message\": \"b\"},\n  {\"message\" \"c\"}]}",
      R"({"records":[{"message":"a"},{"message":"b"},{"message":"c"}x]})",
      R"({"records":[{"message":"a"},{"message":"b"},{"message":"c",}]})",
      R"({"records":[{"message":"a"},{"message":"b"},{"message":7}]})",
      R"({"rec\u006frds":[]})",
      R"({"records":[{"message":"a)"
      "\x01"
      R"("}]})",
      R"({"records":[{"message":")"
      "\xff"
      R"("}]})",
      R"({"records":[{"message":"\ud800"}]})",
      R"({"records":[{"message":"\x"}]})",
      R"({"records":[{"message":"\u12"}]})",
      R"({"records":[{"message":"open)",
      R"({"records":[{"message":"a"},]})",
      R"({"records":[]} trailing)",
      R"({"records":[]}{})",
      // Nested far deeper than any parser follows.
      R"({"records":[{"message":)" + std::string(100000, '[') + std::string(100000, ']') + "}]}",
  };
  return bodies;
}

TEST(LogSearchFast, ReadsTheRecordsShape) {
  for (const Case& c : plainCases()) {
    // Read whole, and cut at every record it holds, arriving in pieces
    // that split names, escapes, multi-byte sequences and words anywhere.
    for (std::size_t slice : {kLogSearchSlice, std::size_t{1}, std::size_t{5}}) {
      for (std::size_t piece : {1, 3, 1000}) {
        std::vector<std::string> lines;
        ASSERT_TRUE(fast(c.body, lines, slice, piece)) << slice << " " << c.body;
        EXPECT_EQ(lines, c.records) << slice << " " << piece << " " << c.body;
      }
    }
    // So do the client's entry point and the general reader.
    EXPECT_EQ(viaEntry(c.body), std::make_pair(std::string(), c.records)) << c.body;
    FoundLogs copies;
    ASSERT_FALSE(readFoundLogs(c.body, copies)) << c.body;
    EXPECT_EQ(flat(copies), c.records) << c.body;
    EXPECT_EQ(generally(c.body), std::make_pair(std::string(), c.records)) << c.body;
  }
}

// The quick reader leaves these to the general reader, wherever it stops:
// the lines or the error are the general reader's, whatever the slices and
// pieces, with the lines given before it stopped taken back only when they
// are not the answer's.
TEST(LogSearchFast, LeavesEverythingElseToTheGeneralReader) {
  for (const std::string& b : otherBodies()) {
    const auto want = generally(b);
    for (std::size_t slice : {kLogSearchSlice, std::size_t{1}, std::size_t{5}}) {
      std::vector<std::string> lines;
      EXPECT_FALSE(fast(b, lines, slice)) << slice << " " << testing::PrintToString(b);
      for (std::size_t piece : {1, 2, 3, 5, 16, 1000}) {
        EXPECT_EQ(viaEntry(b, slice, piece), want)
            << slice << " " << piece << " " << testing::PrintToString(b);
      }
    }
    FoundLogs copies;
    EXPECT_EQ(readFoundLogs(b, copies).text(), want.first) << testing::PrintToString(b);
    EXPECT_EQ(flat(copies), want.second) << testing::PrintToString(b);
  }
}

TEST(LogSearchFast, LinesGivenStayUnlessALaterMemberReplacesThem) {
  struct Taken {
    std::string body;
    int resets;
  };
  const std::vector<Taken> cases = {
      {R"({"records":[{"message":"a"},{"message":"b"}],"other":1})", 0},
      {R"({"records":[{"message":"a"},{"message":"b"}],"records":[{"message":"c"}]})", 1},
      {R"({"records":[{"message":"a"},{"message":"b"}],"rec\u006frds":[{"message":"c"}]})", 1},
      {R"({"records":[{"message":"a"},{"message":"b"},{"message":null}]})", 0},
      {R"({"records":[{"message":"a"},{"message":"b"},{"message":"c"} x]})", 1},
  };
  for (const Taken& c : cases) {
    int resets = -1;
    const auto got = viaEntry(c.body, 1, 1000, &resets);
    EXPECT_EQ(got, generally(c.body)) << c.body;
    EXPECT_EQ(resets, c.resets) << c.body;
  }
}

// An answer cut short or followed by more, a byte or a few from its end,
// gives what the general reader makes of it: an error when it is cut short.
TEST(LogSearchFast, AnswersBrokenAtTheEndGiveTheGeneralError) {
  const std::string compact =
      R"({"records":[{"instance_id":"i","message":"m\u00e9","timestamp":"t","type":"y"}]})";
  const std::string pretty =
      "{\n  \"records\": [\n    {\"message\": \"m\", \"type\": \"y\"}\n  ]\n}\n";
  for (const std::string& whole : {compact, pretty}) {
    std::vector<std::string> broken;
    for (std::size_t cut = 1; cut <= 14; ++cut)
      broken.push_back(whole.substr(0, whole.size() - cut));
    for (const char* more : {"}", "]", ",", "x", "\"", "{}", " null", "\x80"})
      broken.push_back(whole + more);
    for (const std::string& b : broken) {
      const auto want = generally(b);
      if (b.size() < whole.size() &&
          whole.find_first_not_of(" \n", b.size()) != std::string::npos) {
        ASSERT_NE(want.first, "") << testing::PrintToString(b);
      }
      for (std::size_t piece : {1, 3, 1000})
        EXPECT_EQ(viaEntry(b, kLogSearchSlice, piece), want) << testing::PrintToString(b);
    }
  }
}

// A transfer that fails is the result, wherever it fails: in the records,
// or after the quick reader left the rest to the general reader.
TEST(LogSearchFast, AFailedTransferIsTheResult) {
  std::string b = R"({"records":[)";
  for (int i = 0; i < 200; ++i) b += R"({"message":"m"},)";
  const std::string plain = b + R"({"message":"m"}]})";
  const std::string other = b + R"({"message":"m","n":1}]})";
  for (const std::string& body : {plain, other}) {
    for (std::size_t failAt : {std::size_t{0}, std::size_t{5}, std::size_t{700}, body.size() - 1}) {
      Pieces p(body, 64, failAt);
      FoundLogs r;
      EXPECT_EQ(readFoundLogs(p, static_cast<int64_t>(body.size()), r, nullptr, 100).text(),
                "connection reset")
          << failAt;
    }
  }
}

// The reader looks at texts many bytes at a time, and at a record laid out
// as the one before it as that layout: whatever byte ends a plain run, at
// whatever offset, it must take or leave the text as the general reader
// does.
TEST(LogSearchFast, AgreesWithTheGeneralReaderAtEveryOffset) {
  struct Probe {
    std::string raw;  // as written in the body
    bool plain;       // the fast reader takes it
  };
  const std::vector<Probe> probes = {
      {"~", true},
      {" ", true},
      {"\x7f", true},
      {"\\n", true},
      {"\\u00e9", true},
      {"\\\"", true},
      {"\xc3\xa9", true},
      {"\xe4\xb8\x96", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xe2\x80\xae", true},
      {"\x01", false},
      {"\t", false},
      {std::string(1, '\0'), false},
      {"\"", false},
      {"\x1f", false},
      {"\xff", false},
      {"\xc3", false},
      {"\xed\xa0\x80", false},
      {"\xc0\xaf", false},
  };
  // A message under 64 bytes and one over.
  for (const Probe& p : probes) {
    for (std::size_t length : {40, 70}) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string message = std::string(at, 'a') + p.raw + std::string(length - at, 'b');
        const std::string record =
            R"({"instance_id":"i-1","message":")" + message + R"(","type":"stdout"})";
        auto after = [&record](const std::string& before) {
          return R"({"records":[{"instance_id":"i-0","message":")" + before +
                 R"(","type":"stdout"},)" + record + "]}";
        };
        // The text in records read token by token; in one read as laid out
        // as the record before it; and in one whose texts are as long as
        // those of the record before, but for the probe.
        for (const std::string& body :
             {R"({"records":[)" + record + R"(,{"message":")" + message + R"("}]})", after("m"),
              after(std::string(length + 1, 'c'))}) {
          std::vector<std::string> quick;
          const bool took = fast(body, quick);
          EXPECT_EQ(took, p.plain) << testing::PrintToString(body);
          Json j;
          Error parsed = parseJsonValue(body, j);
          EXPECT_EQ(static_cast<bool>(parsed), !p.plain) << testing::PrintToString(body);
          if (!took || parsed) continue;
          LogSearchRet general;
          Decoder d;
          readJson(d, j, general);
          ASSERT_FALSE(d.err());
          EXPECT_EQ(quick, flat(general)) << testing::PrintToString(body);
        }
      }
    }
  }
}

TEST(LogSearchFast, GeneralReaderStillDecidesTheRest) {
  FoundLogs r;
  Error err = readFoundLogs(std::string_view(R"({"records":[{"message":5}]})"), r);
  EXPECT_EQ(err.text(), "json: cannot unmarshal number 5 into field Record.message of type string");
  r = {};
  ASSERT_FALSE(
      readFoundLogs(std::string_view(R"({"records":[{"message":"m","extra":[1]}],"more":{}})"), r));
  EXPECT_EQ(flat(r), std::vector<std::string>{"|m||"});
}

// Without a sink the lines are copies: they stay whole when the caller's
// body is gone and when they are moved.
TEST(LogSearchFast, LinesOutliveTheBodyTheyCameFrom) {
  FoundLogs moved;
  {
    auto body = std::make_unique<std::string>(
        R"({"records":[{"instance_id":"i-1","message":"a\tb \u00e9","timestamp":"t","type":"x"},)"
        R"({"message":"plain","type":"\u0073tdout"}]})");
    FoundLogs r;
    ASSERT_FALSE(readFoundLogs(*body, r));
    body.reset();
    moved = std::move(r);
  }
  EXPECT_EQ(flat(moved), (std::vector<std::string>{"i-1|a\tb \xc3\xa9|t|x", "|plain||stdout"}));
  FoundLogs general;
  ASSERT_FALSE(readFoundLogs(std::string_view(R"({"records":[{"message":"g","n":1}]})"), general));
  FoundLogs both = std::move(general);
  EXPECT_EQ(flat(both), std::vector<std::string>{"|g||"});
}

// A large answer is read in slices cut where a record seems to end. Texts
// that look like such an end ("x},{" before the closing quote, "[{},{}]")
// anywhere, in either layout, whole or arriving: the lines or the error are
// the general reader's, and the quick reader still takes a valid answer
// unless such look-alikes come many in a row.
TEST(LogSearchFast, LargeAnswersReadInSlicesAsWhole) {
  struct Large {
    const char* name;
    std::string message;  // written into every record, JSON-escaped
    bool pretty;
    std::size_t badAt;  // the record whose message is a number; none when past the end
    bool quick;         // the quick reader takes it
  };
  const std::string many = "[" + [] {
    std::string t = "{}";
    for (int i = 0; i < 20; ++i) t += ",{}";
    return t;
  }() + "]";
  const std::vector<Large> cases = {
      {"plain", "request served", false, SIZE_MAX, true},
      {"pretty", "request served", true, SIZE_MAX, true},
      {"end inside a text", "x},{", false, SIZE_MAX, true},
      {"end inside a text, pretty", "x}, {", true, SIZE_MAX, true},
      {"list inside a text", "[{},{}] \\u00e9", true, SIZE_MAX, true},
      {"many look-alikes in a row", many, false, SIZE_MAX, false},
      {"bad record in a later slice", "m", false, 12000, false},
  };
  for (const Large& c : cases) {
    const std::string colon = c.pretty ? ": " : ":";
    const std::string comma = c.pretty ? ",\n  " : ",";
    std::string b = "{\"records\"" + colon + "[";
    for (std::size_t i = 0; i < 16000; ++i) {
      if (i > 0) b += comma;
      const std::string message =
          i == c.badAt ? "5" : "\"" + std::to_string(i) + " " + c.message + "\"";
      b += "{\"instance_id\"" + colon + "\"i-" + std::to_string(i % 7) + "\"" + comma +
           "\"message\"" + colon + message + comma + "\"type\"" + colon + "\"stdout\"}";
    }
    b += "]}";
    ASSERT_GT(b.size(), std::size_t{3} << 18) << c.name;
    const auto want = generally(b);
    std::vector<std::string> lines;
    EXPECT_EQ(fast(b, lines), c.quick) << c.name;
    if (c.quick) {
      EXPECT_EQ(lines, want.second) << c.name;
    }
    int resets = -1;
    EXPECT_EQ(viaEntry(b, kLogSearchSlice, 4096, &resets), want) << c.name;
    EXPECT_EQ(resets, 0) << c.name;
  }
}

}  // namespace
}  // namespace klumo::api
