/*
 * Checks how decodeJson turns JSON text into API records and how encodeJson writes them back. Two
 * tables drive the broad checks, one for round trips and one for error texts, and the remaining
 * tests each pin a narrower rule such as omitted members, number text, nesting depth or integer
 * range. The tests share no state, so they can run in any order. Encoded text is compared byte for
 * byte, so a change in member order, escaping or number format in the codec shows up here.
 */
#include "api/codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "api/json_write.h"
#include "api/records.h"
#include "api/records_admin.h"

namespace klumo::api {
namespace {

// Decodes `doc` as T and writes it again: for a document in the canonical
// form (every member present, record order) the two must be identical, which
// checks member names, order and types in both directions at once.
template <class T>
std::string roundTrip(const std::string& doc) {
  // Value initialisation matters for records that are plain aggregates: a number the document
  // leaves out is then written back as zero, not as an indeterminate value.
  T v{};
  Error err = decodeJson(doc, v);
  // The failure travels back as text because the caller only compares strings. No document in the
  // table starts with "error: ", so a failed decode can never pass as a match, and its reason is
  // printed beside the expected document.
  if (err) return "error: " + err.text();
  return encodeJson(v);
}

// One row of the round-trip table. Every roundTrip<T> has the same signature, so storing it in
// `run` hides the record type and lets a single array hold all of them.
struct RoundTripCase {
  const char* name;
  std::function<std::string(const std::string&)> run;
  std::string doc;
};

// A new record type needs a row here. Members that are dropped when empty must be either filled in
// or left out of the document: Region z1 has no desc and must come back without one, while an
// empty "desc" would be lost on writing and fail the comparison.
TEST(Codec, EveryRecordReadsAndWritesItsMembersInOrder) {
  // Edge values are spread over the rows: uid 4294967295 and num 18446744073709551615 are the
  // largest 32-bit and 64-bit unsigned values, w and total are negative, and ctime appears with
  // nanoseconds, with offsets on both sides of UTC and as the zero time. An env holding only
  // "global":[] is not empty, so it must survive, and a metric value may be any JSON, including an
  // object or null.
  const RoundTripCase cases[] = {
      {"EvonArgs", roundTrip<EvonArgs>, R"({"name":"app1","mode":"private","desc":"d"})"},
      {"EvonInfo", roundTrip<EvonInfo>, R"({"desc":"d","mode":"public","name":"app1"})"},
      {"EvonChangeDescArgs", roundTrip<EvonChangeDescArgs>, R"({"desc":"new"})"},
      {"Region", roundTrip<std::vector<Region>>, R"([{"name":"z0","desc":"East"},{"name":"z1"}])"},
      {"Flavor", roundTrip<Flavor>,
       R"({"name":"C1M1","cpu":1,"memory":1024,"disk":"20G","gpu":"none"})"},
      {"Image", roundTrip<Image>,
       R"({"name":"app","tag":"1.0","ctime":"2018-03-01T10:20:30.5+08:00"})"},
      {"ImageTokenArgs", roundTrip<ImageTokenArgs>, R"({"image_name":"app:1.0","scope":"push"})"},
      {"ImageToken", roundTrip<ImageToken>,
       R"({"image_name":"u/app","registry_address":"reg:5000","token":"t"})"},
      {"ReleaseArgs", roundTrip<ReleaseArgs>,
       R"({"verstr":"v1","desc":"d","image":"app:1.0","flavor":"C1M1","mount_path":"/data",)"
       R"("port":8080,"health_check":{"path":"/health","timeout":3},)"
       R"("env":{"global":[{"key":"A","value":"1"}],"z0":[{"key":"B","value":"2"}]},)"
       R"("log_file_paths":["/var/log/a","/var/log/b"]})"},
      {"ReleaseDetail", roundTrip<ReleaseDetail>,
       R"({"verstr":"v1","desc":"d","image":"app:1.0","flavor":"C1M1","network":"bridge",)"
       R"("health_check":{"path":"/h","timeout":0},"env":{"global":[]},)"
       R"("log_file_paths":["/l"],"ctime":"2018-03-01T10:20:30Z",)"
       R"("instances":[{"region":"z0","expect":2,"actual":1,"unhealthy":1}]})"},
      {"EvonBrief", roundTrip<EvonBrief>,
       R"({"mode":"private","releases":[{"verstr":"v1","image":"i","flavor":"f","network":"",)"
       R"("health_check":{"path":"","timeout":0},"ctime":"0001-01-01T00:00:00Z"}]})"},
      {"EvonDetail", roundTrip<EvonDetail>,
       R"({"mode":"private","releases":[{"verstr":"v1","image":"i","flavor":"f","network":"n",)"
       R"("health_check":{"path":"","timeout":0},"ctime":"2018-03-01T10:20:30-05:30",)"
       R"("instances":[]}]})"},
      {"DeploymentArgs", roundTrip<DeploymentArgs>, R"({"verstr":"v2","region":"z0","expect":3})"},
      {"DeploymentRet", roundTrip<DeploymentRet>, R"({"deployment_id":"d-1"})"},
      {"Deployment", roundTrip<Deployment>,
       R"({"deployment_id":"d-1","verstr":"v2","region":"z0","origin":1,"expect":3,)"
       R"("ctime":"2018-03-01T10:20:30.123456789+08:00","status":"done","message":"ok"})"},
      {"EvonsInstancesListArgs", roundTrip<EvonsInstancesListArgs>,
       R"({"region":"z0","release_ver":"v1"})"},
      {"EvonsInstancesListRet", roundTrip<std::vector<EvonsInstancesListRet>>,
       R"([{"region":"z0","verstr":"v1","instances":[)"
       R"({"ctime":"2018-03-01T10:20:30Z","id":"i-1","status":"running"}]}])"},
      {"LogSearchArgs", roundTrip<LogSearchArgs>,
       R"({"from":"1","to":"2","instance_id":"i","keyword":"k","size":"100","type":"stdout"})"},
      {"LogSearchRet", roundTrip<LogSearchRet>,
       R"({"records":[{"instance_id":"i-1","message":"a \u003cb\u003e \u0026 c","timestamp":"t",)"
       R"("type":"stderr"}]})"},
      {"ExecResizeArgs", roundTrip<ExecResizeArgs>, R"({"h":24,"w":-1})"},
      {"GetMonitorsArg", roundTrip<GetMonitorsArg>,
       R"({"metric":"cpu","from":"1","to":"2","step":"15","instance_id":"i","region":"z0",)"
       R"("release_ver":"v1"})"},
      {"PrometheusQueryData", roundTrip<std::vector<PrometheusQueryData>>,
       R"([{"metric":{"a":"1","b":"2"},"values":[[1435781430.781,"1"],[{"x":[1]},null]]}])"},
      {"BalancerAlgorithmInfo", roundTrip<std::vector<BalancerAlgorithmInfo>>,
       R"([{"evon":"e","type":"rr","policy":{"max_faults":3,"max_disabled_num":1,)"
       R"("max_disabled_ratio":0.5,"disabled_recheck_interval":30},"region":"z0"}])"},
      {"LbAlgorithmArgs", roundTrip<LbAlgorithmArgs>,
       R"({"type":"rr","policy":{"max_faults":0,"max_disabled_num":0,"max_disabled_ratio":0,)"
       R"("disabled_recheck_interval":0},"region":""})"},
      {"AutoscalCpuArgs", roundTrip<AutoscalCpuArgs>,
       R"({"region":"z0","release":"v1","min_num":1,"max_num":5,"step":1,"scale_up_cpu":80,)"
       R"("scale_down_cpu":20})"},
      {"AutoscalMemArgs", roundTrip<AutoscalMemArgs>,
       R"({"region":"","release":"","min_num":0,"max_num":0,"step":0,"scale_up_mem":0,)"
       R"("scale_down_mem":0})"},
      {"AutoscalReqsArgs", roundTrip<AutoscalReqsArgs>,
       R"({"region":"z0","release":"v1","min_num":1,"max_num":2,"step":1,"scale_up_reqs":100,)"
       R"("scale_down_reqs":10})"},
      {"AutoscalTimerArgs", roundTrip<AutoscalTimerArgs>,
       R"({"region":"z0","release":"v1","default":2,"time_trigger":[{"from":"08:00","to":"20:00",)"
       R"("expect":5}]})"},
      {"Autoscaling", roundTrip<std::vector<Autoscaling>>,
       R"([{"evon":"e","region":"z0","release":"v1","type":"cpu","by_cpu":{"enabled":true,)"
       R"("min_num":1,"max_num":3,"step":1,"scale_up_cpu":80,"scale_down_cpu":10,)"
       R"("ctime":"2018-03-01T10:20:30Z","mtime":"2018-03-02T10:20:30Z"},)"
       R"("by_reqs":{"enabled":false,"min_num":0,"max_num":0,"step":0,"scale_up_reqs":0,)"
       R"("scale_down_reqs":0,"ctime":"0001-01-01T00:00:00Z","mtime":"0001-01-01T00:00:00Z"},)"
       R"("by_timer":{"enabled":true,"default":1,"time_trigger":[{"from":"a","to":"b","expect":2}],)"
       R"("ctime":"2018-03-01T10:20:30Z","mtime":"2018-03-01T10:20:30Z"}},)"
       R"({"evon":"e","region":"z1","release":"v1","type":"mem","by_mem":{"enabled":true,)"
       R"("min_num":1,"max_num":3,"step":1,"scale_up_mem":80,"scale_down_mem":10,)"
       R"("ctime":"2018-03-01T10:20:30Z","mtime":"2018-03-02T10:20:30Z"}}])"},
      {"EvonsAutoscalingsLogsArgs", roundTrip<EvonsAutoscalingsLogsArgs>,
       R"({"region":"z0","page_num":"1","page_size":"10","from":"a","to":"b"})"},
      {"EvonsAutoscalingsLogsRet", roundTrip<EvonsAutoscalingsLogsRet>,
       R"({"total":-1,"logs":[{"region":"z0","verstr":"v1","trigger_type":"cpu","actual":1,)"
       R"("expect":2,"metric":"80","status":"ok","ctime":"2018-03-01T10:20:30Z"}]})"},
      {"SwitchOfficialArgs", roundTrip<SwitchOfficialArgs>, R"({"official":true})"},
      {"EvonOfficialRet", roundTrip<EvonOfficialRet>, R"({"official":"true"})"},
      {"DeleteUserEvons", roundTrip<DeleteUserEvons>, R"({"uid":4294967295,"uidSign":"s"})"},
      {"FreezeEvonsResult", roundTrip<FreezeEvonsResult>,
       R"({"list":[{"evon":"e","official":false,"mode":"public","release":"v1","num":18446744073709551615}]})"},
      {"texts", roundTrip<std::vector<std::string>>, R"(["a","b"])"},
      {"exec id", roundTrip<std::string>, R"("exec-1")"},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT, so one broken record does not hide the results of the rows after
    // it.
    EXPECT_EQ(c.run(c.doc), c.doc) << c.name;
  }
}

// Omission is decided member by member, not by one rule for all empty values, so each record needs
// its own expectation.
TEST(Codec, EmptyMembersAreOmittedOnlyWhereTheRecordSaysSo) {
  EXPECT_EQ(encodeJson(EvonArgs{"app1", "private", ""}), R"({"name":"app1","mode":"private"})");
  EXPECT_EQ(encodeJson(EvonChangeDescArgs{}), "{}");
  // Only gpu disappears here: the empty disk and the zero numbers are still written.
  EXPECT_EQ(encodeJson(Flavor{"f", 0, 0, "", ""}), R"({"name":"f","cpu":0,"memory":0,"disk":""})");
  // The release body keeps mount path, port and the whole health check even
  // when they are empty, and drops desc, env and log paths.
  ReleaseArgs args;
  args.Verstr = "v1";
  args.Image = "app:1.0";
  args.Flavor = "C1M1";
  // `args` was declared without braces, so the zeros expected for port and timeout depend on the
  // record types giving their numbers a default value.
  EXPECT_EQ(encodeJson(args),
            R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1","mount_path":"","port":0,)"
            R"("health_check":{"path":"","timeout":0}})");
  // The regions are given as z0 then global but are written in key order, global first. The value
  // <&> also shows that escaping reaches texts nested inside the map.
  args.Env = EnvMap{{"z0", {{"B", "2"}}}, {"global", {{"A", "<&>"}}}};
  EXPECT_EQ(encodeJson(args),
            R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1","mount_path":"","port":0,)"
            R"("health_check":{"path":"","timeout":0},"env":{"global":[{"key":"A",)"
            R"("value":"\u003c\u0026\u003e"}],"z0":[{"key":"B","value":"2"}]}})");
  // An empty but present env of a release is left out as well.
  Release rel;
  rel.Env = EnvMap{};
  // The zero time is not treated as empty: ctime is written out as the first instant of year 1.
  EXPECT_EQ(encodeJson(rel),
            R"({"verstr":"","image":"","flavor":"","network":"","health_check":{"path":"",)"
            R"("timeout":0},"ctime":"0001-01-01T00:00:00Z"})");
  EXPECT_EQ(encodeJson(std::vector<EvonInfo>{}), "[]");
  // An absent optional is null when it is the whole value, whereas as a member of a release it is
  // left out together with its name.
  EXPECT_EQ(encodeJson(std::optional<EnvMap>{}), "null");
}

TEST(Codec, RecordsPrintThroughTheTextJsonHelper) {
  Record r{"i-1", "a\tb <x>", "2018-03-01 10:20:30", "stdout"};
  // The tab in the message comes out as the two characters \t, and the angle brackets are escaped
  // just as encodeJson does it.
  EXPECT_EQ(
      text::json(r),
      R"({"instance_id":"i-1","message":"a\tb \u003cx\u003e","timestamp":"2018-03-01 10:20:30",)"
      R"("type":"stdout"})");
  // An env the controller left out prints nothing; an empty one prints {}.
  Release absent, empty;
  // An Error converts to true when something went wrong, so ASSERT_FALSE here means the decode
  // succeeded. Both null and {} are accepted, and they must stay distinguishable afterwards.
  ASSERT_FALSE(decodeJson(R"({"env":null})", absent));
  ASSERT_FALSE(decodeJson(R"({"env":{}})", empty));
  // This differs from encodeJson, which writes null for the same absent value.
  EXPECT_EQ(text::json(absent.Env), "");
  EXPECT_EQ(text::json(empty.Env), "{}");
}

TEST(Codec, FloatingPointMembersUseTheShortestText) {
  // Encodes a whole policy and cuts out the text of one member, so the number goes through the
  // same path as in a real document.
  auto ratio = [](double v) {
    AlgorithmPolicy p;
    p.MaxDisabledRatio = v;
    std::string s = encodeJson(p);
    // 21 is the length of the quoted name with its colon: 18 letters and underscores, two quotes
    // and the colon. Searching for another member means changing this number too.
    auto at = s.find("\"max_disabled_ratio\":") + 21;
    // Relies on a comma after the value, which holds because disabled_recheck_interval follows
    // this member. If it became the last one, the closing brace would be part of the result.
    return s.substr(at, s.find(',', at) - at);
  };
  EXPECT_EQ(ratio(0.5), "0.5");
  EXPECT_EQ(ratio(0.1), "0.1");
  EXPECT_EQ(ratio(100), "100");
  // The exponent has no padding zero; printf's %g would give 1e-07.
  EXPECT_EQ(ratio(1e-7), "1e-7");
  EXPECT_EQ(ratio(1e21), "1e+21");
  EXPECT_EQ(ratio(-2.5e-10), "-2.5e-10");
  // JSON has no way to write infinity, so the encoder puts 0 and the document stays valid.
  EXPECT_EQ(ratio(std::numeric_limits<double>::infinity()), "0");
}

// One row of the error table. Every body is decoded as a list of Flavor, which is why the expected
// texts name that type; `error` is not looked at when `fails` is false.
struct DecodeCase {
  const char* name;
  const char* body;
  bool fails;
  // The exact text, or nullptr for the parser's own words (then only the
  // "json: " frame is checked).
  const char* error = nullptr;
};

TEST(Codec, BadDocumentsAndValuesFailWithTheReadersError) {
  // A mismatch at a member is reported as "into field Flavor.cpu", one at a list or a whole record
  // as "into value of type". Numbers are not always echoed as written: -0 is reported as 0, and
  // 18446744073709551616, one past the uint64 maximum, appears as a double, while 5.0 keeps its
  // fraction. The last two rows must succeed: null is accepted for a list, and text after the
  // first complete value is ignored.
  const DecodeCase cases[] = {
      {"empty body", "", true, "EOF"},
      {"blank body", " \r\n", true, "EOF"},
      {"garbage", "xyz", true},
      {"truncated", R"([{"name":"f","cpu":1)", true},
      {"invalid UTF-8", "[{\"name\":\"\xff\"}]", true},
      {"number too large for any number", R"([{"cpu":1e400}])", true},
      {"negative unsigned", R"([{"cpu":-5}])", true,
       "json: cannot unmarshal number -5 into field Flavor.cpu of type uint64"},
      {"minus zero unsigned", R"([{"cpu":-0}])", true,
       "json: cannot unmarshal number 0 into field Flavor.cpu of type uint64"},
      {"fractional unsigned", R"([{"memory":5.5}])", true,
       "json: cannot unmarshal number 5.5 into field Flavor.memory of type uint64"},
      {"integral float unsigned", R"([{"memory":5.0}])", true,
       "json: cannot unmarshal number 5.0 into field Flavor.memory of type uint64"},
      {"beyond uint64", R"([{"cpu":18446744073709551616}])", true,
       "json: cannot unmarshal number 1.8446744073709552e+19 into field Flavor.cpu of type uint64"},
      {"text where a number belongs", R"([{"cpu":"1"}])", true,
       "json: cannot unmarshal string into field Flavor.cpu of type uint64"},
      {"number where a text belongs", R"([{"name":1}])", true,
       "json: cannot unmarshal number 1 into field Flavor.name of type string"},
      {"object where the list belongs", R"({"name":"f"})", true,
       "json: cannot unmarshal object into value of type []Flavor"},
      {"array where a record belongs", R"([[1]])", true,
       "json: cannot unmarshal array into value of type Flavor"},
      {"null list", "null", false},
      {"trailing text after the value", R"([{"name":"f"}] trailing)", false},
  };
  for (const auto& c : cases) {
    std::vector<Flavor> out;
    Error err = decodeJson(c.body, out);
    if (!c.fails) {
      EXPECT_FALSE(err) << c.name << ": " << err.text();
      continue;
    }
    // ASSERT stops the whole test here, since the text checks below make sense only for a real
    // error.
    ASSERT_TRUE(err) << c.name;
    if (c.error != nullptr) {
      EXPECT_EQ(err.text(), c.error) << c.name;
    } else {
      // With a start position of 0, rfind can match only at the very beginning, so this is a
      // prefix test.
      EXPECT_EQ(err.text().rfind("json: ", 0), 0u) << c.name << ": " << err.text();
      // The library's own tag and any echo of the raw body stay out.
      EXPECT_EQ(err.text().find("[json.exception"), std::string::npos) << err.text();
      // Matters for the invalid UTF-8 row: echoing its 0xff byte would make the error message
      // itself invalid UTF-8.
      EXPECT_EQ(err.text().find('\xff'), std::string::npos) << c.name;
    }
  }
}

TEST(Codec, DeeplyNestedValuesAreRefusedNotFollowed) {
  // A monitoring sample keeps any JSON value; one nested a hundred thousand
  // levels deep must fail cleanly rather than exhaust the stack.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::vector<PrometheusQueryData> series;
  // The wrapper adds four levels of its own: the list, the record, the values list and the pair.
  Error err = decodeJson(R"([{"values":[[)" + deep + "]]}]", series);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "json: nested deeper than 200 levels");
  // Brackets inside texts are not nesting.
  std::vector<Record> records;
  // 5000 brackets are far beyond the limit of 200, so a depth count that did not skip quoted text
  // would refuse this document.
  EXPECT_FALSE(decodeJson(R"([{"message":")" + std::string(5000, '[') + R"("}])", records));
  EXPECT_EQ(records[0].Message.size(), 5000u);
  // 196 levels plus the four of the document itself are still read.
  std::string ok = std::string(196, '[') + std::string(196, ']');
  // 196 + 4 is exactly 200, the deepest nesting allowed, so this pins the limit as inclusive.
  err = decodeJson(R"([{"values":[[)" + ok + "]]}]", series);
  EXPECT_FALSE(err) << err.text();
}

TEST(Codec, TimestampsMustBeRFC3339AndKeepTheirOffset) {
  std::vector<Image> out;
  ASSERT_FALSE(decodeJson(R"([{"ctime":"2018-03-01T10:20:30.25+08:00"}])", out));
  // The offset is held in seconds east of UTC, here 28800.
  EXPECT_EQ(out[0].Ctime.offset(), 8 * 3600);
  // The time is printed in its own offset, 10:20:30 rather than 02:20:30 in UTC, and the fraction
  // is dropped.
  EXPECT_EQ(out[0].Ctime.formatDateTime(), "2018-03-01 10:20:30");

  // The date part parses, and the failure comes at the space where a T must stand, so the message
  // quotes the rest of the text from there. Unlike the other decode errors, this one carries no
  // "json: " prefix.
  Error err = decodeJson(R"([{"name":"a"},{"ctime":"2018-03-01 10:20:30"}])", out);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(),
            R"(parsing time "2018-03-01 10:20:30" as "2006-01-02T15:04:05Z07:00": cannot parse )"
            R"(" 10:20:30" as "T")");
  // What was decoded before the failure is kept.
  ASSERT_EQ(out.size(), 2u);
  // `out` already held one element from the first decode. Ending with two, the first named "a",
  // shows that decoding replaces the old contents instead of appending to them.
  EXPECT_EQ(out[0].Name, "a");

  // A value that is not a text at all is an ordinary type mismatch, so it gets the "json: "
  // wording and not the time parser's.
  err = decodeJson(R"([{"ctime":1520000000}])", out);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(),
            "json: cannot unmarshal number 1520000000 into field Image.ctime of type time");
}

TEST(Codec, NullAndAbsentMembersLeaveFieldsEmpty) {
  LogSearchRet logs;
  ASSERT_FALSE(decodeJson(R"({"records":null})", logs));
  EXPECT_TRUE(logs.Records.empty());
  // A member the record does not know is ignored, and so is the missing "records".
  ASSERT_FALSE(decodeJson(R"({"other":1})", logs));
  EXPECT_TRUE(logs.Records.empty());

  Deployment d;
  // Null is accepted for a text, a number and a time alike and leaves each at its initial value.
  // The unknown "x" has nested content, which must be skipped as a whole.
  ASSERT_FALSE(decodeJson(R"({"deployment_id":null,"origin":null,"ctime":null,"x":[1,{}]})", d));
  EXPECT_EQ(d.Id, "");
  EXPECT_EQ(d.Origin, 0u);
  EXPECT_TRUE(d.Ctime.isZero());

  // A rule kind the controller did not send stays absent, not empty.
  std::vector<Autoscaling> rules;
  // by_cpu is present with only one of its members, and that is enough to make the rule exist.
  ASSERT_FALSE(decodeJson(R"([{"evon":"e","by_cpu":{"enabled":true}}])", rules));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_TRUE(rules[0].ByCpu.has_value());
  EXPECT_FALSE(rules[0].ByMem.has_value());

  // The members of a release stand beside "instances" at the top level.
  ReleaseDetail detail;
  // Both members sit in the same JSON object, with no nested release object around verstr.
  ASSERT_FALSE(decodeJson(R"({"verstr":"v1","instances":[{"region":"z0","expect":2}]})", detail));
  EXPECT_EQ(detail.Verstr, "v1");
  ASSERT_EQ(detail.Instances.size(), 1u);
  EXPECT_EQ(detail.Instances[0].Expect, 2u);
}

TEST(Codec, MonitoringPairsKeepTwoElements) {
  std::vector<PrometheusQueryData> series;
  // A pair is neither refused for a third element nor for a missing second one: the 3 is dropped
  // and [4] gets an empty second half.
  ASSERT_FALSE(decodeJson(R"([{"values":[[1,"2",3],[4]]}])", series));
  ASSERT_EQ(series[0].Values.size(), 2u);
  // AnyJson keeps the JSON text itself, so the string "2" still has its quotes while the number 1
  // has none. The extra parentheses are needed because the macro would otherwise split its
  // arguments at the commas inside the braces.
  EXPECT_EQ(series[0].Values[0], (SamplePair{AnyJson{"1"}, AnyJson{"\"2\""}}));
  EXPECT_EQ(series[0].Values[1], (SamplePair{AnyJson{"4"}, AnyJson{}}));
}

TEST(Codec, NarrowIntegersRefuseValuesOutsideTheirRange) {
  DeleteUserEvons body;
  // 4294967296 is one more than a uint32 can hold. It must be refused, because plain narrowing
  // would turn it into uid 0.
  Error err = decodeJson(R"({"uid":4294967296})", body);
  ASSERT_TRUE(err);
  EXPECT_EQ(
      err.text(),
      "json: cannot unmarshal number 4294967296 into field DeleteUserEvons.uid of type uint32");
  EvonsAutoscalingsLogsRet logs;
  // One past the int64 maximum. The value still fits a uint64, so the error shows all its digits,
  // not the rounded double seen for a number beyond uint64.
  err = decodeJson(R"({"total":9223372036854775808})", logs);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(),
            "json: cannot unmarshal number 9223372036854775808 into field "
            "EvonsAutoscalingsLogsRet.total of type int64");
}

}  // namespace
}  // namespace klumo::api
