// log: checks in order, the query, the four forms, large answers.
#include "account_fixture.h"

namespace klumo::testing {
namespace {

// The evon, version and region in this path are the ones the tests pass as app1, v1 and -r z0;
// each test appends its own query.
const std::string kSearch = "/v1/evons/app1/releases/v1/regions/z0/logs/search";

class LogCommand : public AccountTest {
 protected:
  void SetUp() override { loginAs("AK", "SK"); }
};

TEST_F(LogCommand, ChecksInOrderBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each case lacks something, and the first gap in the order evon, version, region is the one
  // reported. The first case also lacks a version, but hears about the evon name alone. The third
  // has a --from of just a year and still hears about the region.
  const std::vector<Case> cases = {
      {{"log", "-r", "z0"}, "Missing evon name, run `klumoctl list` to find one."},
      {{"log", "app1", "-r", "z0"},
       "Missing version number, please provide a version number like `v1`"},
      {{"log", "app1", "v1", "--from", "2016"},
       "Missing `--region <region>`, run `klumoctl region` to find one."},
  };
  const std::string help = helpOf("log");
  for (const Case& c : cases) {
    CliResult r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.message + "\n\n" + help);
    EXPECT_EQ(r.err, "");
  }
  // A time that is no date fails as it is, not as a usage error.
  CliResult r = run({"log", "app1", "v1", "-r", "z0", "--from", "201613010000", "--show", "nope"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(withoutDatePrefix(r.err), "parsing time \"20161301000000\": month out of range\n");
  // Filled up with six zeros. Year 2016 and month 02 are read, then the day fails at "1f", and the
  // message quotes everything from there on.
  r = run({"log", "app1", "v1", "-r", "z0", "--to", "2016021f"});
  EXPECT_EQ(withoutDatePrefix(r.err),
            "parsing time \"2016021f000000\" as \"20060102150405\": cannot parse \"1f000000\" as "
            "\"02\"\n");
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(LogCommand, QuerySent) {
  struct Case {
    std::vector<std::string> args;
    std::string query;
  };
  // Unset parameters are sent empty rather than left out, in alphabetical order, with 100 as the
  // default size. Times go out as milliseconds since the epoch, read at +08:00: 201610170000 is
  // 16:00 UTC of the day before, 1476633600000, and 20161018 is midnight one day (86400000) later.
  const std::vector<Case> cases = {
      {{"log", "app1", "v1", "-r", "z0"}, "from=&instance_id=&keyword=&size=100&to=&type="},
      {{"log", "app1", "v1", "-r", "z0", "--from", "201610170000", "--to", "20161018", "-k",
        "ERROR", "--size", "5", "--type", "0", "--instance_id", "i-1"},
       "from=1476633600000&instance_id=i-1&keyword=ERROR&size=5&to=1476720000000&type=0"},
  };
  for (const Case& c : cases) {
    fake.expect("GET", kSearch + "?" + c.query).reply(200, R"({"records":null})");
    CliResult r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Null records count as none and leave a single line break.
    EXPECT_EQ(r.out, "\n");
    fake.verify();
  }
}

TEST_F(LogCommand, FourForms) {
  // In this raw string \t is the JSON escape, so a real tab reaches the program once the answer is
  // decoded.
  const std::string body = R"({"records":[
      {"instance_id":"i-1","message":"GET /\t200","timestamp":"2016-10-17T08:00:00Z","type":"stdout"},
      {"instance_id":"i-2","message":"a longer line\tERROR <x>","timestamp":"t2","type":"stderr"}]})";
  struct Case {
    std::string show, out;
  };
  const std::vector<Case> cases = {
      {"simple", "GET /              200\na longer line      ERROR <x>\n"},
      {"detail",
       "timestamp=2016-10-17T08:00:00Z type=stdout instance_id=i-1 message=GET /      200\n"
       "timestamp=t2 type=stderr instance_id=i-2 message=a longer line" +
           std::string(16, ' ') + "ERROR <x>\n"},
      {"json",
       R"({"instance_id":"i-1","message":"GET /\t200","timestamp":"2016-10-17T08:00:00Z","type":"stdout"})"
       "\n"
       R"({"instance_id":"i-2","message":"a longer line\tERROR \u003cx\u003e","timestamp":"t2","type":"stderr"})"
       "\n"},
      {"bunyan",
       R"({"hostname":"i-1","msg":"GET /\t200","time":"2016-10-17T08:00:00Z","name":"stdout","pid":0,"level":20,"v":0})"
       "\n"
       R"({"hostname":"i-2","msg":"a longer line\tERROR \u003cx\u003e","time":"t2","name":"stderr","pid":0,"level":50,"v":0})"
       "\n"},
  };
  for (const Case& c : cases) {
    fake.expect("GET", kSearch + "?from=&instance_id=&keyword=&size=100&to=&type=")
        .reply(200, body);
    CliResult r = run({"log", "app1", "v1", "-r", "z0", "--show", c.show});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.show;
    EXPECT_EQ(r.err, "");
    fake.verify();
  }
}

// The form is looked at only once the answer is there, so one request is counted despite the usage
// message. Forms are matched by case: JSON is not json.
TEST_F(LogCommand, UnknownFormIsRefusedAfterTheSearch) {
  fake.expect("GET", kSearch + "?from=&instance_id=&keyword=&size=100&to=&type=")
      .reply(
          200,
          R"({"records":[{"instance_id":"i-1","message":"m","timestamp":"t","type":"stdout"}]})");
  CliResult r = run({"log", "app1", "v1", "-r", "z0", "--show", "JSON"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Invalid show: JSON.\n\n" + helpOf("log"));
  EXPECT_EQ(fake.received().size(), 1u);
}

TEST_F(LogCommand, BadAnswersAreErrors) {
  fake.expect("GET", kSearch + "?from=&instance_id=&keyword=&size=100&to=&type=")
      .reply(200, R"({"records":[{"instance_id":"i-1","message":5}]})");
  CliResult r = run({"log", "app1", "v1", "-r", "z0"});
  EXPECT_EQ(r.status, 1);
  // A record that cannot be decoded leaves standard output empty.
  EXPECT_EQ(r.out, "");
  const std::string decode =
      "json: cannot unmarshal number 5 into field Record.message of type string";
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Error " + decode + ": " + decode + " (Request ID: " + reqId(0) + ")\n");

  fake.expect("GET", kSearch + "?from=&instance_id=&keyword=&size=100&to=&type=")
      .reply(404, R"({"error":"NotFound","desc":"no release v1"})");
  r = run({"log", "app1", "v1", "-r", "z0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Error NotFound: no release v1 (Request ID: " + reqId(1) + ")\n");
}

// Answers this large are read while they arrive; one that is not of the
// plain shape only at its very end still goes to the general reader whole
// (there, 20,000 records are enough to be read while they arrive).
TEST_F(LogCommand, HundredThousandRecordsPrintInFull) {
  std::string records, records20k;
  std::string want, want20k;
  for (int i = 0; i < 100000; ++i) {
    // Copied before the comma of record 20000 is added, so records20k holds records 0 to 19999
    // with no trailing comma and can be closed or continued by the cases below.
    if (i == 20000) records20k = records, want20k = want;
    if (i > 0) records += ',';
    records += R"({"instance_id":"i-1","message":"line )" + std::to_string(i) +
               R"(","timestamp":"2016-10-17T08:00:00Z","type":"stdout"})";
    want += "line " + std::to_string(i) + "\n";
  }
  const std::string decode =
      "json: cannot unmarshal number 5 into field Record.message of type string";
  struct Case {
    std::string body, want;
    bool fails;
  };
  // The first is plain to its end. The second has an unknown nested member after the records,
  // which must be skipped without losing a line. The third breaks in its last record: nothing may
  // be printed although 20,000 good records came before it, so output has to wait until the whole
  // answer is read.
  const std::vector<Case> cases = {
      {R"({"records":[)" + records + "]}", want, false},
      {R"({"records":[)" + records20k + R"(],"more":{"x":[1]}})", want20k, false},
      {R"({"records":[)" + records20k + R"(,{"message":5}]})", "", true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    fake.expect("GET", kSearch + "?from=&instance_id=&keyword=&size=100000&to=&type=")
        .reply(200, cases[i].body);
    CliResult r = run({"log", "app1", "v1", "-r", "z0", "--size", "100000"});
    EXPECT_EQ(r.status, cases[i].fails ? 1 : 0) << r.err;
    // Not EXPECT_EQ, which would print both texts on a mismatch; the first is over a million
    // bytes.
    EXPECT_TRUE(r.out == cases[i].want) << "output of " << r.out.size() << " bytes differs";
    // Each case sends one request, so the case's index is also the index of its request id.
    EXPECT_EQ(withoutDatePrefix(r.err), cases[i].fails ? "Error " + decode + ": " + decode +
                                                             " (Request ID: " + reqId(i) + ")\n"
                                                       : "");
  }
}

}  // namespace
}  // namespace klumo::testing
