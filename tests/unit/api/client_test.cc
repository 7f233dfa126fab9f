/*
 * Checks the controller client from both ends: the HTTP requests its operations send, and the
 * values or errors that their answers become. A FakeController is first told which answers to
 * give, the client is then called on its URL, and the recorded requests or the returned result are
 * compared. Where the wire itself is not the subject, a Transport passed in the Config stands in
 * its place, either to count the requests or to generate answers too large to write down.
 * Operations return an Error or a Result, and a table of cases treats both alike.
 */
#include "api/client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "api/found_logs.h"
#include "rpc/error_info.h"
#include "rpc/http_error.h"
#include "support/fake_controller.h"

namespace klumo::api {
namespace {

using testing::FakeController;

// The client keeps the fake's URL, so the fake has to live as long as calls are made.
std::shared_ptr<Client> clientFor(const FakeController& fake) {
  return New(Config{"ak", "sk", fake.url(), nullptr});
}

const char* const kJson = "application/json";
// Expected on the POST requests that carry no body, such as apply, exec and switch; those with a
// body are expected to say JSON.
const char* const kForm = "application/x-www-form-urlencoded";

// One operation: how it is called, and the request the controller must see.
struct OpCase {
  const char* name;
  // Takes the client as an argument, so the table can be built before the client exists.
  std::function<Error(Client&, const Ctx&)> run;
  const char* method;
  // Compared in its encoded form, so that the escaping is tested too: the name a/b?c has to arrive
  // as a%2Fb%3Fc, one path segment, and ".." as %2E%2E, which cannot be taken for a step up.
  const char* target;  // raw path, "?" and raw query
  // Compared byte for byte, so the order of the JSON fields and the presence of empty ones matter.
  const char* body;
  const char* contentType;  // nullptr: no Content-Type header at all
  const char* reply = "";   // the 200 answer's body
};

// Drops the value and keeps the error, which lets operations with a result share the table's
// signature with those that return only an Error.
template <class T>
Error errOf(const Result<T>& r) {
  return r.err;
}

// Runs each operation once against the fake and compares what arrived with the table. The cases
// run in table order, one after the other, and that order is what ties a recorded request to its
// case.
TEST(Client, EveryOperationSendsItsMethodPathQueryAndBody) {
  ReleaseArgs release;
  release.Verstr = "v1";
  release.Image = "app:1.0";
  release.Flavor = "C1M1";
  // Lists z0 before global, while the expected body has global first: the groups are written in
  // the order of their names.
  release.Env = EnvMap{{"z0", {{"B", "2"}}}, {"global", {{"A", "1"}}}};

  // The other search fields stay empty, to show that they are still sent as empty parameters.
  LogSearchArgs onlyKeyword;
  onlyKeyword.Keyword = "ERROR x";

  // Path and query escape differently: a space is %20 in a name but + in a region. An empty region
  // is also treated per operation: the detail request sends "region=", while the lbalgorithm
  // request leaves the query out. The two lambdas that capture by reference use release and
  // onlyKeyword, which outlive the table's use.
  const OpCase cases[] = {
      // evons, access, catalog, images
      {"CreateEvon",
       [](Client& c, const Ctx& x) {
         // The empty description is left out of the body altogether; the next case shows it once
         // it is set.
         return c.CreateEvon(x, {"app1", "private", ""});
       },
       "POST", "/v1/evons", R"({"name":"app1","mode":"private"})", kJson},
      {"CreateEvon with desc",
       [](Client& c, const Ctx& x) {
         return c.CreateEvon(x, {"app1", "public", "a<b"});
       },
       "POST", "/v1/evons", R"({"name":"app1","mode":"public","desc":"a\u003cb"})", kJson},
      {"DeleteEvon", [](Client& c, const Ctx& x) { return c.DeleteEvon(x, "app1"); }, "DELETE",
       "/v1/evons/app1", "", nullptr},
      {"DeleteEvon with slash and question mark",
       [](Client& c, const Ctx& x) { return c.DeleteEvon(x, "a/b?c"); }, "DELETE",
       "/v1/evons/a%2Fb%3Fc", "", nullptr},
      {"DeleteEvon with percent, space, CR and LF",
       [](Client& c, const Ctx& x) { return c.DeleteEvon(x, "5% a\r\nb"); }, "DELETE",
       "/v1/evons/5%25%20a%0D%0Ab", "", nullptr},
      {"DeleteEvon with a dot-dot name",
       [](Client& c, const Ctx& x) { return c.DeleteEvon(x, ".."); }, "DELETE", "/v1/evons/%2E%2E",
       "", nullptr},
      {"GetEvons", [](Client& c, const Ctx& x) { return errOf(c.GetEvons(x)); }, "GET", "/v1/evons",
       "", nullptr, "[]"},
      {"ApplyEvon", [](Client& c, const Ctx& x) { return c.ApplyEvon(x, "app1"); }, "POST",
       "/v1/evons/app1/apply", "", kForm},
      {"UnApplyEvon", [](Client& c, const Ctx& x) { return c.UnApplyEvon(x, "app1"); }, "POST",
       "/v1/evons/app1/unapply", "", kForm},
      {"GetAppliedevons", [](Client& c, const Ctx& x) { return errOf(c.GetAppliedevons(x)); },
       "GET", "/v1/appliedevons", "", nullptr, R"(["a"])"},
      {"ChangeEvonDesc",
       [](Client& c, const Ctx& x) { return c.ChangeEvonDesc(x, "app1", {"new"}); }, "POST",
       "/v1/evons/app1/desc", R"({"desc":"new"})", kJson},
      {"ListFlavors", [](Client& c, const Ctx& x) { return errOf(c.ListFlavors(x)); }, "GET",
       "/v1/flavors", "", nullptr, "[]"},
      {"ListRegions", [](Client& c, const Ctx& x) { return errOf(c.ListRegions(x)); }, "GET",
       "/v1/regions", "", nullptr, "[]"},
      {"ListImages", [](Client& c, const Ctx& x) { return errOf(c.ListImages(x)); }, "GET",
       "/v1/images", "", nullptr, "[]"},
      {"GetImageToken",
       [](Client& c, const Ctx& x) {
         // Slash and colon are both escaped in the query: u/app:1.0 becomes u%2Fapp%3A1.0.
         return errOf(c.GetImageToken(x, {"u/app:1.0", "push"}));
       },
       "GET", "/v1/images/token?image_name=u%2Fapp%3A1.0&scope=push", "", nullptr, "{}"},
      // releases and deployments
      {"GetEvonInfoBrief",
       [](Client& c, const Ctx& x) { return errOf(c.GetEvonInfoBrief(x, "app1")); }, "GET",
       "/v1/evons/app1/info/brief", "", nullptr, "{}"},
      {"GetEvonInfoDetail without region",
       [](Client& c, const Ctx& x) { return errOf(c.GetEvonInfoDetail(x, "app1", "")); }, "GET",
       "/v1/evons/app1/info/detail?region=", "", nullptr, "{}"},
      {"GetEvonInfoDetail with region",
       [](Client& c, const Ctx& x) { return errOf(c.GetEvonInfoDetail(x, "app1", "z 0")); }, "GET",
       "/v1/evons/app1/info/detail?region=z+0", "", nullptr, "{}"},
      {"CreateRelease",
       [&](Client& c, const Ctx& x) { return c.CreateRelease(x, "app1", release); }, "POST",
       "/v1/evons/app1/releases",
       R"({"verstr":"v1","image":"app:1.0","flavor":"C1M1","mount_path":"","port":0,)"
       R"("health_check":{"path":"","timeout":0},"env":{"global":[{"key":"A","value":"1"}],)"
       R"("z0":[{"key":"B","value":"2"}]}})",
       kJson},
      {"GetReleaseInfoBrief",
       [](Client& c, const Ctx& x) { return errOf(c.GetReleaseInfoBrief(x, "app1", "v/1")); },
       "GET", "/v1/evons/app1/releases/v%2F1/brief", "", nullptr, "{}"},
      {"GetReleaseInfoDetail",
       [](Client& c, const Ctx& x) { return errOf(c.GetReleaseInfoDetail(x, "app1", "v1")); },
       "GET", "/v1/evons/app1/releases/v1/detail", "", nullptr, "{}"},
      {"CreateDeployment",
       [](Client& c, const Ctx& x) {
         // Only the error is looked at here; the decoding of the deployment id is checked by a
         // later test.
         return errOf(c.CreateDeployment(x, "app1", {"v2", "z0", 3}));
       },
       "POST", "/v1/evons/app1/deployments", R"({"verstr":"v2","region":"z0","expect":3})", kJson,
       R"({"deployment_id":"d1"})"},
      {"ListDeployments",
       [](Client& c, const Ctx& x) { return errOf(c.ListDeployments(x, "app1")); }, "GET",
       "/v1/evons/app1/deployments", "", nullptr, "null"},
      {"GetDeployment",
       [](Client& c, const Ctx& x) { return errOf(c.GetDeployment(x, "app1", "d#1")); }, "GET",
       "/v1/evons/app1/deployments/d%231", "", nullptr, "{}"},
      // instances, logs, exec, monitors
      {"GetEvonInstances",
       [](Client& c, const Ctx& x) {
         // The empty release version still appears as "release_ver=".
         return errOf(c.GetEvonInstances(x, "app1", {"z0", ""}));
       },
       "GET", "/v1/evons/app1/instances?region=z0&release_ver=", "", nullptr, "[]"},
      {"GetLogsSearch with only a keyword",
       [&](Client& c, const Ctx& x) {
         return errOf(c.GetLogsSearch(x, "app1", "v1", "z0", onlyKeyword, nullptr));
       },
       "GET",
       "/v1/evons/app1/releases/v1/regions/z0/logs/search"
       "?from=&instance_id=&keyword=ERROR+x&size=&to=&type=",
       "", nullptr, R"({"records":null})"},
      {"GetLogsSearch with every argument",
       [](Client& c, const Ctx& x) {
         // The arguments go in as from, to, instance, keyword, size, type, but the query lists its
         // parameters by name, so to=2 comes after size=100. Distinct values make a swapped pair
         // show up.
         return errOf(c.GetLogsSearch(x, "app1", "v1", "z0",
                                      {"1", "2", "i-1", "k", "100", "stdout"}, nullptr));
       },
       "GET",
       "/v1/evons/app1/releases/v1/regions/z0/logs/search"
       "?from=1&instance_id=i-1&keyword=k&size=100&to=2&type=stdout",
       "", nullptr, "{}"},
      {"CreateExec",
       [](Client& c, const Ctx& x) { return errOf(c.CreateExec(x, "app1", "z0", "i-1")); }, "POST",
       "/v1/evons/app1/regions/z0/instances/i-1/exec", "", kForm, R"("e-1")"},
      {"ResizeExecTTY",
       [](Client& c, const Ctx& x) {
         // The height comes before the width: 24 has to land in h and 80 in w.
         return c.ResizeExecTTY(x, "app1", "z0", "i-1", "e-1", 24, 80);
       },
       "POST", "/v1/evons/app1/regions/z0/instances/i-1/exec/e-1/resize", R"({"h":24,"w":80})",
       kJson},
      {"GetEvonMonitors",
       [](Client& c, const Ctx& x) {
         // The empty fifth argument is the instance id, which is sent as "instance_id=".
         return errOf(c.GetEvonMonitors(x, "app1", {"cpu", "1", "2", "15", "", "z0", "v1"}));
       },
       "GET",
       "/v1/evons/app1/"
       "monitors?from=1&instance_id=&metric=cpu&region=z0&release_ver=v1&step=15&to=2",
       "", nullptr, "[]"},
      // load balancing, autoscaling, official flag, clean-up
      {"UpdateEvonLbalgorithm",
       [](Client& c, const Ctx& x) {
         // The four numbers of the inner braces go into the nested policy object, with the ratio
         // kept as the fraction 0.5.
         return c.UpdateEvonLbalgorithm(x, "app1", {"rr", {3, 1, 0.5, 30}, "z0"});
       },
       "POST", "/v1/evons/app1/lbalgorithm",
       R"({"type":"rr","policy":{"max_faults":3,"max_disabled_num":1,"max_disabled_ratio":0.5,)"
       R"("disabled_recheck_interval":30},"region":"z0"})",
       kJson},
      {"GetEvonLbalgorithm without region",
       [](Client& c, const Ctx& x) { return errOf(c.GetEvonLbalgorithm(x, "app1", "")); }, "GET",
       "/v1/evons/app1/lbalgorithm", "", nullptr, "[]"},
      {"GetEvonLbalgorithm with region",
       [](Client& c, const Ctx& x) { return errOf(c.GetEvonLbalgorithm(x, "app1", "z0")); }, "GET",
       "/v1/evons/app1/lbalgorithm?region=z0", "", nullptr, "[]"},
      {"SetEvonAutoscalingCpu",
       [](Client& c, const Ctx& x) { return c.SetEvonAutoscalingCpu(x, "app1", {}); }, "POST",
       "/v1/evons/app1/autoscalings/cpu",
       R"({"region":"","release":"","min_num":0,"max_num":0,"step":0,"scale_up_cpu":0,)"
       R"("scale_down_cpu":0})",
       kJson},
      {"SetEvonAutoscalingMem",
       [](Client& c, const Ctx& x) {
         // All fields are set here, unlike the cpu and requests cases, where default arguments
         // show that zeros and empty strings are written out too.
         return c.SetEvonAutoscalingMem(x, "app1", {"z0", "v1", 1, 2, 1, 80, 20});
       },
       "POST", "/v1/evons/app1/autoscalings/memory",
       R"({"region":"z0","release":"v1","min_num":1,"max_num":2,"step":1,"scale_up_mem":80,)"
       R"("scale_down_mem":20})",
       kJson},
      {"SetEvonAutoscalingRequests",
       [](Client& c, const Ctx& x) { return c.SetEvonAutoscalingRequests(x, "app1", {}); }, "POST",
       "/v1/evons/app1/autoscalings/requests",
       R"({"region":"","release":"","min_num":0,"max_num":0,"step":0,"scale_up_reqs":0,)"
       R"("scale_down_reqs":0})",
       kJson},
      {"SetEvonAutoscalingTimer",
       [](Client& c, const Ctx& x) {
         // The hours are strings and stay quoted in the body, while the counts 2 and 5 are plain
         // numbers.
         return c.SetEvonAutoscalingTimer(x, "app1", {"z0", "v1", 2, {{"8", "20", 5}}});
       },
       "POST", "/v1/evons/app1/autoscalings/timer",
       R"({"region":"z0","release":"v1","default":2,"time_trigger":[{"from":"8","to":"20",)"
       R"("expect":5}]})",
       kJson},
      {"SwitchEvonAutoscalings",
       [](Client& c, const Ctx& x) {
         // The kind is a path segment and gets escaped, c/pu to c%2Fpu. Action and region travel
         // in the query, so this POST has an empty body.
         return c.SwitchEvonAutoscalings(x, "app1", "c/pu", {"on", "z0"});
       },
       "POST", "/v1/evons/app1/autoscalings/c%2Fpu/switch?action=on&region=z0", "", kForm},
      {"GetEvonAutoscalings",
       [](Client& c, const Ctx& x) { return errOf(c.GetEvonAutoscalings(x, "app1")); }, "GET",
       "/v1/evons/app1/autoscalings", "", nullptr, "[]"},
      {"DeleteEvonAutoscalings",
       [](Client& c, const Ctx& x) { return c.DeleteEvonAutoscalings(x, "app1", "cpu", ""); },
       "DELETE", "/v1/evons/app1/autoscalings/cpu?region=", "", nullptr},
      {"GetEvonAutoscalingsLogs",
       [](Client& c, const Ctx& x) {
         // The second argument is the page number; the four values left empty or set all appear in
         // the query, sorted by name.
         return errOf(c.GetEvonAutoscalingsLogs(x, "app1", {"z0", "1", "", "", ""}));
       },
       "GET", "/v1/evons/app1/autoscalings/logs?from=&page_num=1&page_size=&region=z0&to=", "",
       nullptr, "{}"},
      {"GetOfficialStatus",
       [](Client& c, const Ctx& x) { return errOf(c.GetOfficialStatus(x, "app1")); }, "GET",
       "/v1/evons/app1/official", "", nullptr, "{}"},
      {"SwitchOfficalStatus",
       [](Client& c, const Ctx& x) { return c.SwitchOfficalStatus(x, "app1", {true}); }, "POST",
       "/v1/evons/app1/official", R"({"official":true})", kJson},
      {"DeleteUserEvons",
       [](Client& c, const Ctx& x) { return errOf(c.DeleteUserEvons(x, 42, "sig")); }, "DELETE",
       "/v1/user/evons", R"({"uid":42,"uidSign":"sig"})", kJson, R"({"list":[]})"},
  };

  FakeController fake;
  auto client = clientFor(fake);
  // All answers are registered before the first call, so each request finds its own by method and
  // target.
  for (const auto& c : cases) fake.expect(c.method, c.target).reply(200, c.reply);
  for (const auto& c : cases) {
    Error err = c.run(*client, Context::Background());
    // Does not stop at a failure, so one broken operation does not hide the state of the others.
    EXPECT_FALSE(err) << c.name << ": " << err.text();
  }
  auto got = fake.received();
  // Has to stop the test when the counts differ, because the loop below pairs request i with case
  // i.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    const OpCase& c = cases[i];
    EXPECT_EQ(got[i].method, c.method) << c.name;
    EXPECT_EQ(got[i].target(), c.target) << c.name;
    EXPECT_EQ(got[i].body, c.body) << c.name;
    // A null content type asks for the header to be absent, which is not the same as present and
    // empty.
    if (c.contentType == nullptr) {
      EXPECT_FALSE(got[i].hasHeader("Content-Type")) << c.name;
    } else {
      EXPECT_EQ(got[i].header("Content-Type"), c.contentType) << c.name;
      // The length must be announced even for an empty form body, where it is 0; {"official":true}
      // gives 17.
      EXPECT_EQ(got[i].header("Content-Length"), std::to_string(std::string(c.body).size()))
          << c.name;
    }
    // rfind with position 0 can match only at the start, so this tests the prefix: scheme and
    // access key. The signature after it is not compared.
    EXPECT_EQ(got[i].header("Authorization").rfind("Kelto ak:", 0), 0u) << c.name;
    // Only the length of the request id is checked, not its characters.
    EXPECT_EQ(got[i].header("X-Reqid").size(), 16u) << c.name;
  }
}

// Counts the requests that pass through it on their way to the default
// transport.
class CountingTransport : public http::Transport {
 public:
  // Notes the header before passing the request on, so what it holds is what the client had put
  // there by the time it called its transport.
  Result<std::unique_ptr<http::Response>> RoundTrip(const Ctx& ctx, http::Request& req) override {
    ++count;
    authorization = req.header.Get("Authorization");
    return http::DefaultTransport()->RoundTrip(ctx, req);
  }
  int count = 0;
  // The value from the latest request; an earlier one is overwritten.
  std::string authorization;
};

// A transport given in the Config must be the one used, and it must receive requests that are
// already signed. The fake behind it supplies a real answer, so the whole path is exercised.
TEST(Client, TheConfiguredTransportCarriesTheSignedRequests) {
  FakeController fake;
  fake.expect("GET", "/v1/regions").reply(200, R"([{"name":"z0"}])");
  auto inner = std::make_shared<CountingTransport>();
  auto client = New(Config{"ak", "sk", fake.url(), inner});
  auto regions = client->ListRegions(Context::Background());
  ASSERT_FALSE(regions.err) << regions.err.text();
  // One call makes exactly one request, with no repeat or extra round trip.
  EXPECT_EQ(inner->count, 1);
  EXPECT_EQ(inner->authorization.rfind("Kelto ak:", 0), 0u);
  EXPECT_EQ(client->config().Host, fake.url());
}

TEST(Client, ResultsAreDecodedFromTheAnswer) {
  FakeController fake;
  // The keys are in a different order from the fields checked below, so decoding has to go by
  // name.
  fake.expect("GET", "/v1/evons").reply(200, R"([{"desc":"d","mode":"private","name":"app1"}])");
  // The answer is a bare JSON string, not an object; the quotes must be gone from the decoded
  // value.
  fake.expect("POST", "/v1/evons/app1/regions/z0/instances/i-1/exec").reply(200, R"("exec-7")");
  fake.expect("POST", "/v1/evons/app1/deployments").reply(200, "");
  // Same path as the expectation before it; the method tells the two apart.
  fake.expect("GET", "/v1/evons/app1/deployments").reply(200, "null");
  auto client = clientFor(fake);
  auto ctx = Context::Background();

  auto evons = client->GetEvons(ctx);
  ASSERT_FALSE(evons.err) << evons.err.text();
  // Stops here if the list is empty, before the element is read.
  ASSERT_EQ(evons.value.size(), 1u);
  EXPECT_EQ(evons.value[0].Name, "app1");
  EXPECT_EQ(evons.value[0].Mode, "private");

  auto exec = client->CreateExec(ctx, "app1", "z0", "i-1");
  ASSERT_FALSE(exec.err) << exec.err.text();
  EXPECT_EQ(exec.value, "exec-7");

  // A 200 without a body gives an empty id and no error.
  auto dep = client->CreateDeployment(ctx, "app1", {"v1", "z0", 1});
  EXPECT_FALSE(dep.err) << dep.err.text();
  EXPECT_EQ(dep.value.DeploymentID, "");

  auto list = client->ListDeployments(ctx, "app1");
  EXPECT_FALSE(list.err) << list.err.text();
  // A JSON null where a list is expected reads as an empty list and is no error.
  EXPECT_TRUE(list.value.empty());
}

// Separates two kinds of failure. An answer with a status other than 200 becomes an rpc::HTTPError
// with code, short text and description; a 200 answer that cannot be decoded keeps the decoder's
// own error, which does not convert to HTTPError.
TEST(Client, RefusalsBecomeServiceErrorsAndDecodingFailuresPassUnchanged) {
  FakeController fake;
  // The charset parameter after the media type must not keep the error body from being read as
  // JSON.
  fake.expect("DELETE", "/v1/evons/app1")
      .reply(404, R"({"error":"NotFound","desc":"Resource is not found."})")
      .header("Content-Type", "application/json; charset=utf-8");
  fake.expect("POST", "/v1/evons").reply(201, "{}");
  fake.expect("GET", "/v1/images")
      .reply(200,
             R"([{"name":"a","ctime":"2018-03-01T10:20:30Z"},{"name":"b","ctime":"yesterday"}])");
  // A negative number is valid JSON but does not fit the unsigned field, so the failure comes from
  // the type and not from the syntax.
  fake.expect("GET", "/v1/flavors").reply(200, R"([{"name":"f","cpu":-1}])");
  fake.expect("GET", "/v1/regions")
      .reply(502, "<html>bad</html>")
      .header("Content-Type", "text/html");
  auto client = clientFor(fake);
  auto ctx = Context::Background();

  Error err = client->DeleteEvon(ctx, "app1");
  // as gives a null pointer for an error of another kind, hence the assertion before it is used.
  auto* httpErr = err.as<rpc::HTTPError>();
  ASSERT_NE(httpErr, nullptr) << err.text();
  EXPECT_EQ(httpErr->Code(), 404);
  EXPECT_TRUE(httpErr->IsNotFound());
  EXPECT_EQ(httpErr->Desc(), "Resource is not found.");

  // Only 200 is success.
  err = client->CreateEvon(ctx, {"a", "private", ""});
  // The body {} names no error, so the short text is the standard phrase for the status: 201 gives
  // "Created".
  httpErr = err.as<rpc::HTTPError>();
  ASSERT_NE(httpErr, nullptr) << err.text();
  EXPECT_EQ(httpErr->Code(), 201);
  EXPECT_EQ(httpErr->Err(), "Created");

  // A bad time fails the whole operation with the reader's error, and the
  // elements decoded before it come back with it.
  auto images = client->ListImages(ctx);
  ASSERT_TRUE(images.err);
  // The answer was a 200, so the failure must not look like a refusal by the controller.
  EXPECT_EQ(images.err.as<rpc::HTTPError>(), nullptr);
  EXPECT_EQ(
      images.err.text(),
      R"(parsing time "yesterday" as "2006-01-02T15:04:05Z07:00": cannot parse "yesterday" as "2006")");
  // The count is 2 because the element with the bad time is in the list as well; only the one
  // before it is checked for its content.
  ASSERT_EQ(images.value.size(), 2u);
  EXPECT_EQ(images.value[0].Name, "a");

  auto flavors = client->ListFlavors(ctx);
  EXPECT_EQ(flavors.err.text(),
            "json: cannot unmarshal number -1 into field Flavor.cpu of type uint64");

  auto regions = client->ListRegions(ctx);
  // The body is HTML, so nothing is taken from it: the text comes from the status 502 and the
  // description stays empty.
  httpErr = regions.err.as<rpc::HTTPError>();
  ASSERT_NE(httpErr, nullptr) << regions.err.text();
  EXPECT_EQ(httpErr->Code(), 502);
  EXPECT_EQ(httpErr->Err(), "Bad Gateway");
  EXPECT_EQ(httpErr->Desc(), "");
}

// Failures that are not refusals reach the caller as they are, and none of
// them sends a request.
TEST(Client, OtherFailuresPassUnchangedAndSendNothing) {
  // Has no answers registered; it is here to record whether anything arrives.
  FakeController fake;
  auto cancelled = Context::WithCancel(Context::Background());
  // Cancelled before the call, so the operation meets a context that has already ended.
  cancelled->cancel();
  Error err = clientFor(fake)->DeleteEvon(cancelled, "app1");
  ASSERT_TRUE(err.is<ContextError>()) << err.text();
  EXPECT_EQ(err.text(), "context canceled");

  // An access key that would break the header apart is refused.
  auto tampered = New(Config{"ak\r\nX-Evil: 1", "sk", fake.url(), nullptr});
  // The line break in the key would end the Authorization header and begin another one, so the
  // call has to fail before anything is sent.
  err = tampered->GetEvons(Context::Background()).err;
  ASSERT_TRUE(err);
  EXPECT_EQ(err.as<rpc::HTTPError>(), nullptr) << err.text();
  // Covers both calls above, the cancelled one and the one with the broken key.
  EXPECT_TRUE(fake.received().empty());

  // Nothing listens on port 9 of the loopback: the network failure names the
  // method and URL.
  err = New(Config{"ak", "sk", "http://127.0.0.1:9", nullptr})->GetEvons(Context::Background()).err;
  ASSERT_TRUE(err);
  // Only the beginning is compared, since the reason that follows is not fixed here.
  EXPECT_EQ(err.text().rfind(R"(Get "http://127.0.0.1:9/v1/evons": )", 0), 0u) << err.text();
}

// A 200 answer of `size` bytes: `head`, blanks, then `tail`, made as it is
// read, announced or not.
class Generated : public http::Transport {
 public:
  // The size counts head and tail too, so it must be at least as large as the tail: the tail's
  // offset is an unsigned subtraction that would wrap around otherwise.
  Generated(std::string head, std::size_t size, std::string tail, bool announced)
      : head_(std::move(head)), tail_(std::move(tail)), size_(size), announced_(announced) {}
  Result<std::unique_ptr<http::Response>> RoundTrip(const Ctx&, http::Request&) override {
    auto resp = std::make_unique<http::Response>();
    resp->statusCode = 200;
    resp->status = "200 OK";
    // -1 stands for a length not known in advance, so a reader can discover the size only by
    // reading.
    resp->contentLength = announced_ ? static_cast<int64_t>(size_) : -1;
    // The body refers back to this transport for its texts and size, so the transport has to
    // outlive the response.
    resp->body = std::make_unique<Body>(*this);
    return resp;
  }

 private:
  struct Body : http::Body {
    explicit Body(const Generated& g) : g_(g) {}
    // Fills the caller's buffer with the next piece, whatever its size, without holding the whole
    // answer in memory. At the end the clamp makes n zero, and the 0 returned tells the reader
    // that the body is over.
    Result<size_t> Read(char* buf, size_t n) override {
      n = std::min(n, g_.size_ - at_);
      // Blanks are whitespace in JSON, so the padding adds bytes but no content.
      std::memset(buf, ' ', n);
      // The head and the tail where this piece overlaps them.
      const size_t tailAt = g_.size_ - g_.tail_.size();
      // k is an offset in the whole answer and k - at_ one in this buffer. With a head of 4 bytes
      // and reads of 3, the first read copies bytes 0 to 2, and the second, at 3, puts byte 3 in
      // buf[0].
      for (size_t k = at_; k < std::min(at_ + n, g_.head_.size()); ++k) buf[k - at_] = g_.head_[k];
      // With size 10 and the tail "]}", tailAt is 8; a read of 4 at offset 6 leaves two blanks and
      // puts the tail in buf[2] and buf[3].
      for (size_t k = std::max(at_, tailAt); k < at_ + n; ++k) buf[k - at_] = g_.tail_[k - tailAt];
      at_ += n;
      return n;
    }
    const Generated& g_;
    size_t at_ = 0;
  };
  std::string head_, tail_;
  std::size_t size_;
  bool announced_;
};

// A log search may ask for far more than any other answer holds: its answer
// has a limit of its own, above the general one. An answer past the general
// limit is read there, and refused for any other operation.
TEST(Client, LogSearchAnswersHaveTheirOwnLimit) {
  // Without this gap between the limits, the size chosen below could not be accepted for one
  // operation and refused for another.
  static_assert(MaxLogSearchBody > rpc::MaxResponseBody);
  // One million records at 150 bytes each make 150,000,000 bytes.
  EXPECT_GE(MaxLogSearchBody, std::size_t{1000000} * 150);  // a million records of today's kind
  const std::size_t size = rpc::MaxResponseBody + 4096;
  // The limit has to hold both when the length is announced and when it shows only while reading.
  for (bool announced : {true, false}) {
    // The host is never contacted, because the generated transport answers in its place.
    auto logs = New(Config{
        "ak", "sk", "http://controller",
        std::make_shared<Generated>(R"({"records":[{"message":"m"})", size, "]}", announced)});
    auto found = logs->GetLogsSearch(Context::Background(), "app", "v1", "z0", {}, nullptr);
    ASSERT_FALSE(found.err) << found.err.text();
    // The answer is read to its closing bracket, and the blanks in between yield no further
    // records.
    ASSERT_EQ(found.value.lines.size(), 1u);
    EXPECT_EQ(found.value.lines[0].Message, "m");
    // An opening bracket, blanks and a closing one are a valid empty list, so the size is the only
    // reason left to refuse it.
    auto other = New(Config{"ak", "sk", "http://controller",
                            std::make_shared<Generated>("[", size, "]", announced)});
    EXPECT_EQ(other->GetEvonInstances(Context::Background(), "app", {}).err.text(),
              "http: body larger than " + std::to_string(rpc::MaxResponseBody) + " bytes");
  }
}

}  // namespace
}  // namespace klumo::api
