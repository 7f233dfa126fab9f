// The tables and lines that deploy, instance and log print.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "api/json_write.h"
#include "commands/deploy/deploy_view.h"
#include "commands/instance/instance_view.h"
#include "commands/log/log_view.h"
#include "text/bunyan.h"
#include "text/render.h"
#include "text/time_parse.h"

namespace klumo::commands {
namespace {

text::Time at(std::string_view rfc3339) {
  Result<text::Time> t = text::parseRFC3339(rfc3339);
  EXPECT_TRUE(t.ok()) << t.err.text();
  return t.value;
}

// `s` followed by blanks up to `width` bytes.
std::string pad(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

TEST(DeployView, SortsByInstantAcrossOffsets) {
  std::vector<api::Deployment> list(4);
  list[0].Id = "a", list[0].Ctime = at("2016-10-17T08:00:00+08:00");  // 00:00Z
  list[1].Id = "b", list[1].Ctime = at("2016-10-16T23:30:00Z");
  list[2].Id = "c", list[2].Ctime = at("2016-10-16T20:00:00-05:00");  // 01:00Z
  list[3].Id = "d";                                                   // no time: first
  deploySortByTime(list);
  std::string order;
  for (const auto& d : list) order += d.Id;
  EXPECT_EQ(order, "dbac");
}

TEST(DeployView, Table) {
  std::vector<api::Deployment> list(2);
  list[0] = {"d1", "v1", "z0", 1, 3, at("2016-10-17T08:00:00.5+08:00"), "running", "ok"};
  list[1] = {"d22", "v10", "z1", 0, 12, text::Time(), "", "a b"};
  EXPECT_EQ(deploymentTable(list),
            pad("Version", 13) + pad("Expect", 12) + pad("Region", 12) + pad("Created", 25) +
                pad("Id", 9) + pad("Status", 13) + "Message\n" + pad("v1", 13) + pad("3", 12) +
                pad("z0", 12) + pad("2016-10-17 08:00:00", 25) + pad("d1", 9) + pad("running", 13) +
                "ok\n" + pad("v10", 13) + pad("12", 12) + pad("z1", 12) +
                pad("0001-01-01 00:00:00", 25) + pad("d22", 9) + pad("", 13) + "a b\n");
}

TEST(InstanceView, GroupsAlignedOnTheirOwn) {
  Result<text::Zone> shanghai = text::Zone::load("Asia/Shanghai");
  ASSERT_TRUE(shanghai.ok());
  std::vector<api::EvonsInstancesListRet> groups = {
      {"z0",
       "v1",
       {{at("2016-10-17T08:00:00+08:00"), "i-1", "Running"},
        {at("2016-10-17T00:00:00.250Z"), "i-22", "Pending"}}},
      {"z1", "v2", {{text::Time(), "i-9", "Dead"}}},
      {"z2", "v3", {}},
  };
  EXPECT_EQ(instanceTable(groups, shanghai.value),
            pad("ID", 10) + pad("Ctime", 38) + pad("Status", 13) + pad("Region", 12) + "Verstr\n" +
                pad("i-1", 10) + pad("2016-10-17 08:00:00 +0800 CST", 38) + pad("Running", 13) +
                pad("z0", 12) + "v1\n" + pad("i-22", 10) +
                pad("2016-10-17 00:00:00.25 +0000 UTC", 38) + pad("Pending", 13) + pad("z0", 12) +
                "v1\n\n" + pad("ID", 9) + pad("Ctime", 35) + pad("Status", 12) + pad("Region", 12) +
                "Verstr\n" + pad("i-9", 9) + pad("0001-01-01 00:00:00 +0000 UTC", 35) +
                pad("Dead", 12) + pad("z1", 12) + "v2\n\n" + pad("ID", 8) + pad("Ctime", 11) +
                pad("Status", 12) + pad("Region", 12) + "Verstr\n\n");
  EXPECT_EQ(instanceTable({}, shanghai.value), "\n");
}

std::string logText(const std::vector<api::Record>& records, std::string_view show) {
  std::optional<LogForm> form = logFormOf(show);
  EXPECT_TRUE(form) << show;
  return form ? logText(api::linesOf(api::LogSearchRet{records}).lines, *form) : std::string();
}

TEST(LogView, Forms) {
  const std::vector<api::Record> records = {
      {"i-1", "hello\tworld", "2016-10-17T08:00:00Z", "stdout"},
      {"i-22", "ERROR <x> & y", "t2", "stderr"},
  };
  struct Case {
    std::string show, want;
  };
  const std::vector<Case> cases = {
      {"simple", "hello      world\nERROR <x> & y\n"},
      {"detail",
       "timestamp=2016-10-17T08:00:00Z type=stdout instance_id=i-1 message=hello      world\n"
       "timestamp=t2 type=stderr instance_id=i-22 message=ERROR <x> & y\n"},
      {"json",
       R"({"instance_id":"i-1","message":"hello\tworld","timestamp":"2016-10-17T08:00:00Z","type":"stdout"})"
       "\n"
       R"({"instance_id":"i-22","message":"ERROR \u003cx\u003e \u0026 y","timestamp":"t2","type":"stderr"})"
       "\n"},
      {"bunyan",
       R"({"hostname":"i-1","msg":"hello\tworld","time":"2016-10-17T08:00:00Z","name":"stdout","pid":0,"level":20,"v":0})"
       "\n"
       R"({"hostname":"i-22","msg":"ERROR \u003cx\u003e \u0026 y","time":"t2","name":"stderr","pid":0,"level":50,"v":0})"
       "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(logText(records, c.show), c.want) << c.show;
    EXPECT_EQ(logText({}, c.show), "\n") << c.show;
  }
  EXPECT_EQ(logFormOf("JSON"), std::nullopt);
  EXPECT_EQ(logFormOf(""), std::nullopt);
}

// The JSON forms put most lines together from a frame of the writer's
// layout; any line, plain or not, must read as the general writer writes it.
TEST(LogView, JsonFormsWriteWhatTheWriterWrites) {
  const std::vector<std::string> texts = {
      "",
      "plain text, 123 /:=~'",
      "a<b>&c",
      "q\"b\\s",
      "tab\there",
      std::string("nul\0x", 5),
      "\x7f",
      "caf\xc3\xa9 \xf0\x9f\x98\x80",
      "a\xe2\x80\xa8"
      "b",
      "bad \xff\xc3(",
      "FATAL and INFO",
      "WARN",
      // Past a word of plain bytes.
      "eight chars & then more",
      "eight chars \" then more",
      "eight chars \xe2\x80\xa9 then more",
  };
  std::vector<api::Record> records;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Each awkward text in every field, beside plain ones.
    records.push_back({texts[i], "INFO plain", "2016-10-17T08:00:00Z", "stdout"});
    records.push_back({"i-1", texts[i], "t", "stderr"});
    records.push_back({"i-1", "x", texts[i], "stderr"});
    records.push_back({"i-1", "ERROR x", "t", texts[i]});
  }
  std::string json, bunyan;
  for (const api::Record& r : records) {
    json += text::json(r) + '\n';
    bunyan += text::json(text::recode_bunyan(r.InstanceID, r.Message, r.Timestamp, r.Type)) + '\n';
  }
  EXPECT_EQ(logText(records, "json"), json);
  EXPECT_EQ(logText(records, "bunyan"), bunyan);
}

// A long listing is put together in two parts, the lines before the first
// tab as they are and the rest aligned; it must read exactly as the aligner
// would render the whole text, whether a tab turns up only in its last
// lines, in a field other than the message, or nowhere.
TEST(LogView, LongListingsMatchTheAligner) {
  std::vector<api::Record> plain;
  for (int i = 0; i < 3000; ++i) {
    plain.push_back({"i-" + std::to_string(i % 7),
                     "INFO request " + std::to_string(i) + " served in 12 ms",
                     "2016-10-17T08:00:00Z", "stdout"});
  }
  std::vector<api::Record> tabbedLate = plain;
  tabbedLate[2998].Message = "a\tb";
  tabbedLate[2999].Message = "long cell\tb";
  std::vector<api::Record> tabbedFirst = plain;
  tabbedFirst[0].Message = "x\ty";
  std::vector<api::Record> tabbedMiddle = plain;
  tabbedMiddle[1500].Message = "one\ttwo\tthree";
  tabbedMiddle[1501].Message = "a\tb";
  tabbedMiddle[1503].Message = "\fform feed\tc";
  std::vector<api::Record> tabbedType = plain;
  tabbedType[1500].Type = "std\vout";
  struct Case {
    const char* name;
    const std::vector<api::Record>* records;
    std::string show;
  };
  const std::vector<Case> cases = {
      {"plain", &plain, "simple"},
      {"plain", &plain, "detail"},
      {"tabbed late", &tabbedLate, "simple"},
      {"tabbed late", &tabbedLate, "detail"},
      {"tabbed type", &tabbedType, "simple"},
      {"tabbed type", &tabbedType, "detail"},
      {"tabbed first", &tabbedFirst, "simple"},
      {"tabbed middle", &tabbedMiddle, "simple"},
      {"tabbed middle", &tabbedMiddle, "detail"},
  };
  for (const Case& c : cases) {
    std::string whole;
    for (const api::Record& r : *c.records) {
      whole += c.show == "simple" ? r.Message
                                  : "timestamp=" + r.Timestamp + " type=" + r.Type +
                                        " instance_id=" + r.InstanceID + " message=" + r.Message;
      whole += '\n';
    }
    EXPECT_EQ(logText(*c.records, c.show), text::renderIdent(std::string_view(whole)))
        << c.name << " " << c.show;
  }
  const std::string late = logText(tabbedLate, "simple");
  EXPECT_TRUE(late.ends_with("served in 12 ms\na              b\nlong cell      b\n"))
      << late.substr(late.size() - 80);
}

// The listing made line by line as a search reads them is logText's, also
// when the lines before a reset were others and when the answer is read
// again from the start.
TEST(LogView, BuilderGivesLogTextOfTheLinesSinceTheLastReset) {
  std::vector<api::Record> records;
  for (int i = 0; i < 50; ++i)
    records.push_back({"i-1", "line " + std::to_string(i), "t", "stdout"});
  records[30].Message = "a\tb";
  records[31].Message = "long cell\tb";
  const api::FoundLogs lines = api::linesOf({records});
  const api::FoundLogs others =
      api::linesOf({{{"i-9", "x\ty", "t", "stderr"}, {"i-9", "z", "t", "stderr"}}});
  for (LogForm form : {LogForm::Simple, LogForm::Detail, LogForm::Json, LogForm::Bunyan}) {
    LogTextBuilder b(form);
    b.expect(10);
    for (const api::LogLine& l : others.lines) b.add(l);
    b.reset();
    for (const api::LogLine& l : lines.lines) b.add(l);
    EXPECT_EQ(std::move(b).finish(), logText(lines.lines, form)) << static_cast<int>(form);
    LogTextBuilder none(form);
    none.add(others.lines[0]);
    none.reset();
    EXPECT_EQ(std::move(none).finish(), "\n");
    // Handed over a slice at a time, the lines that need aligning inside a
    // slice or at its edge.
    for (std::size_t slice : {1, 7, 30, 31, 50}) {
      LogTextBuilder s(form);
      const std::span<const api::LogLine> all(lines.lines);
      for (std::size_t at = 0; at < all.size(); at += slice)
        s.addAll(all.subspan(at, std::min(slice, all.size() - at)));
      EXPECT_EQ(std::move(s).finish(), logText(lines.lines, form))
          << static_cast<int>(form) << " in slices of " << slice;
    }
  }
}

// The listing is written in pieces that end at line breaks, whatever the
// lines' lengths: a line longer than a piece is a piece of its own.
TEST(LogView, WriteGivesTheListingInPiecesEndingAtLineBreaks) {
  std::vector<api::Record> records;
  for (int i = 0; i < 40; ++i)
    records.push_back(
        {"i-1", std::string(static_cast<std::size_t>(i % 13), 'a' + i % 26), "t", "o"});
  records[17].Message = std::string(50, 'L');
  records[38].Message = "tab\there";
  const api::FoundLogs lines = api::linesOf({records});
  for (LogForm form : {LogForm::Simple, LogForm::Detail, LogForm::Json}) {
    LogTextBuilder b(form);
    for (const api::LogLine& l : lines.lines) b.add(l);
    std::vector<std::string> pieces;
    std::move(b).write([&](std::string_view p) { pieces.emplace_back(p); }, 16);
    std::string joined;
    for (const std::string& p : pieces) {
      ASSERT_TRUE(p.ends_with('\n')) << p;
      if (form == LogForm::Simple && p.size() > 16) {
        EXPECT_EQ(p.find('\n'), p.size() - 1) << p;
      }
      joined += p;
    }
    EXPECT_EQ(joined, logText(lines.lines, form)) << static_cast<int>(form);
    if (form == LogForm::Simple) {
      EXPECT_GT(pieces.size(), 10u);
    }
  }
}

}  // namespace
}  // namespace klumo::commands
