#include "api/log_search_fast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/codec.h"
#include "api/found_logs.h"
#include "api/json_read.h"
#include "api/record_json.h"
#include "rpc/answer_body.h"

namespace klumo::api {
namespace {

using rpc::AnswerBody;

// The quick reader over a complete body, which `r` keeps.
bool fast(std::string_view body, FoundLogs& r, std::size_t slice = kLogSearchSlice) {
  auto b = AnswerBody::copyOf(body, kLogSearchPadding);
  const bool took = decodeLogSearchFast(*b, r, nullptr, slice);
  r.keep(b);
  return took;
}

std::vector<std::string> flat(const FoundLogs& r) {
  std::vector<std::string> out;
  for (const LogLine& l : r.lines) {
    out.push_back(std::string(l.InstanceID) + "|" + std::string(l.Message) + "|" +
                  std::string(l.Timestamp) + "|" + std::string(l.Type));
  }
  return out;
}

std::vector<std::string> flat(const LogSearchRet& r) { return flat(linesOf(r)); }

// The answer of a transfer that brings `b` in pieces of `piece` bytes.
class Arrival {
 public:
  Arrival(std::string b, std::size_t piece)
      : body_(std::move(b)), text_(std::make_shared<AnswerBody>(body_.size(), kLogSearchPadding)) {
    receiver_ = std::thread([this, piece] {
      for (std::size_t at = 0; at < body_.size(); at += piece) {
        const std::size_t n = std::min(piece, body_.size() - at);
        std::memcpy(text_->tail(), body_.data() + at, n);
        text_->commit(n);
      }
      text_->finish();
    });
  }
  ~Arrival() { receiver_.join(); }
  Arrival(const Arrival&) = delete;
  Arrival& operator=(const Arrival&) = delete;
  std::shared_ptr<AnswerBody> text() const { return text_; }

 private:
  std::string body_;
  std::shared_ptr<AnswerBody> text_;
  std::thread receiver_;
};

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
    // Read whole, and cut at every record it holds.
    for (std::size_t slice : {kLogSearchSlice, std::size_t{1}, std::size_t{5}}) {
      FoundLogs r;
      ASSERT_TRUE(fast(c.body, r, slice)) << slice << " " << c.body;
      EXPECT_EQ(flat(r), c.records) << slice << " " << c.body;
    }
    // So do the client's entry point and the general reader.
    FoundLogs viaEntry;
    ASSERT_FALSE(readFoundLogs(c.body, viaEntry)) << c.body;
    EXPECT_EQ(flat(viaEntry), c.records) << c.body;
    LogSearchRet general;
    ASSERT_FALSE(decodeJson(c.body, general)) << c.body;
    EXPECT_EQ(flat(general), c.records) << c.body;
  }
}

// What the general reader makes of `body`: its error text and lines.
std::pair<std::string, std::vector<std::string>> generally(std::string_view body) {
  LogSearchRet general;
  Error err = decodeJson(body, general);
  return {err.text(), flat(general)};
}

std::pair<std::string, std::vector<std::string>> viaEntry(std::string_view body) {
  FoundLogs r;
  Error err = readFoundLogs(body, r);
  return {err.text(), flat(r)};
}

TEST(LogSearchFast, LeavesEverythingElseToTheGeneralReader) {
  for (const std::string& b : otherBodies()) {
    for (std::size_t slice : {kLogSearchSlice, std::size_t{1}, std::size_t{5}}) {
      FoundLogs r;
      EXPECT_FALSE(fast(b, r, slice)) << slice << " " << testing::PrintToString(b);
    }
    EXPECT_EQ(viaEntry(b), generally(b)) << testing::PrintToString(b);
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
      EXPECT_EQ(viaEntry(b), want) << testing::PrintToString(b);
      FoundLogs arrived;
      Error err;
      {
        Arrival a(b, 3);
        err = readFoundLogs(a.text(), arrived);
      }
      EXPECT_EQ(err.text(), want.first) << testing::PrintToString(b);
    }
  }
}

// Keeps what a reader gives a sink.
class Recorder final : public LineSink {
 public:
  void expect(std::size_t bytes) override { expected += std::to_string(bytes) + " "; }
  void add(const LogLine& l) override { lines.lines.push_back(l); }
  void reset() override {
    lines.lines.clear();
    ++resets;
  }
  std::string expected;
  FoundLogs lines;
  int resets = 0;
};

// Read while it arrives, in pieces that split names, escapes, multi-byte
// sequences and words anywhere, a body gives what it gives whole; with a
// sink, the sink is given the same lines instead.
TEST(LogSearchFast, ReadsWhileItArrivesAsWhole) {
  std::vector<std::string> bodies = otherBodies();
  for (const Case& c : plainCases()) bodies.push_back(c.body);
  for (const std::string& b : bodies) {
    FoundLogs whole;
    const bool tookWhole = fast(b, whole);
    FoundLogs wholeViaEntry;
    const Error wholeErr = readFoundLogs(b, wholeViaEntry);
    for (std::size_t piece : {1, 2, 3, 5, 16, 1000}) {
      bool took = false;
      std::vector<std::string> arrived;
      {
        // The quick reader's lines last only as long as the body.
        Arrival a(b, piece);
        FoundLogs arriving;
        took = decodeLogSearchFast(*a.text(), arriving);
        arrived = flat(arriving);
      }
      EXPECT_EQ(took, tookWhole) << piece << " " << testing::PrintToString(b);
      if (took) {
        EXPECT_EQ(arrived, flat(whole)) << piece << " " << testing::PrintToString(b);
      }
      FoundLogs viaEntry;
      Error err;
      {
        Arrival a(b, piece);
        err = readFoundLogs(a.text(), viaEntry);
      }
      EXPECT_EQ(err.text(), wholeErr.text()) << piece << " " << testing::PrintToString(b);
      EXPECT_EQ(flat(viaEntry), flat(wholeViaEntry)) << piece << " " << testing::PrintToString(b);
      Recorder sink;
      FoundLogs viaSink;
      {
        Arrival a(b, piece);
        err = readFoundLogs(a.text(), viaSink, &sink);
      }
      EXPECT_EQ(err.text(), wholeErr.text()) << piece << " " << testing::PrintToString(b);
      EXPECT_EQ(sink.expected, std::to_string(b.size()) + " ") << testing::PrintToString(b);
      EXPECT_TRUE(viaSink.lines.empty()) << testing::PrintToString(b);
      if (!err) {
        EXPECT_EQ(flat(sink.lines), flat(wholeViaEntry))
            << piece << " " << testing::PrintToString(b);
        EXPECT_EQ(sink.resets, tookWhole ? 0 : 1) << piece << " " << testing::PrintToString(b);
      }
    }
  }
}

// The reader looks at texts many bytes at a time: whatever byte ends a plain
// run, at whatever offset, it must take or leave the text as the general
// reader does.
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
      {"\x01", false},
      {"\x1f", false},
      {"\xff", false},
      {"\xc3", false},
      {"\xed\xa0\x80", false},
      {"\xc0\xaf", false},
  };
  for (const Probe& p : probes) {
    for (std::size_t at = 0; at <= 70; ++at) {
      std::string message = std::string(at, 'a') + p.raw + std::string(70 - at, 'b');
      const std::string body = R"({"records":[{"instance_id":"i-1","message":")" + message +
                               R"(","type":"stdout"},{"message":")" + message + R"("}]})";
      FoundLogs quick;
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
      EXPECT_EQ(flat(quick), flat(general)) << testing::PrintToString(body);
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

// The lines point into the answer: they stay whole when the caller's body
// is gone, when they are moved, and when escaped texts were made for them.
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
  FoundLogs arrived;
  {
    Arrival a(R"({"records":[{"message":"m\n","type":"stderr"}]})", 7);
    ASSERT_FALSE(readFoundLogs(a.text(), arrived));
  }
  FoundLogs general;
  ASSERT_FALSE(readFoundLogs(std::string_view(R"({"records":[{"message":"g","n":1}]})"), general));
  FoundLogs both = std::move(arrived);
  EXPECT_EQ(flat(both), std::vector<std::string>{"|m\n||stderr"});
  EXPECT_EQ(flat(general), std::vector<std::string>{"|g||"});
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
    FoundLogs r;
    EXPECT_EQ(fast(b, r), c.quick) << c.name;
    if (c.quick) {
      EXPECT_EQ(flat(r), want.second) << c.name;
    }
    EXPECT_EQ(viaEntry(b), want) << c.name;
    Recorder sink;
    FoundLogs viaSink;
    Error err;
    {
      Arrival a(b, 4096);
      err = readFoundLogs(a.text(), viaSink, &sink);
    }
    EXPECT_EQ(err.text(), want.first) << c.name;
    if (!err) {
      EXPECT_EQ(flat(sink.lines), want.second) << c.name;
    }
    EXPECT_EQ(sink.resets, c.quick ? 0 : 1) << c.name;
  }
}

}  // namespace
}  // namespace klumo::api
