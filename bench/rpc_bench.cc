// A signed GET through rpc::Client against a bare libcurl GET of the same
// request (same URL, same header lines, one reused connection), both to the
// same local server; and the client's own cost with no network at all.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "auth/keltomac.h"
#include "insn_counter.h"
#include "auth/seekable.h"
#include "rpc/client.h"
#include "unit/http/local_server.h"
#include "xlog/xlog.h"

namespace {

const std::string kBody = R"([{"name":"app1","desc":"bench"}])";

klumo::testing::LocalServer& server() {
  static klumo::testing::LocalServer* s = [] {
    auto* srv = new klumo::testing::LocalServer();
    // One connection for the whole run, so both sides measure reuse.
    srv->server.set_keep_alive_max_count(1 << 30);
    srv->server.Get("/v1/evons", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kBody, "application/json");
    });
    srv->start();
    return srv;
  }();
  return *s;
}

void BM_RpcSignedGet(benchmark::State& state) {
  std::string url = server().url("/v1/evons");
  klumo::rpc::Client client(std::make_shared<klumo::keltomac::Transport>(
      klumo::keltomac::Mac{"AK", "bench-secret"}, klumo::http::NewCurlTransport()));
  auto ctx = klumo::xlog::NewContext(klumo::Context::Background(), klumo::xlog::NewDummy());
  size_t bytes = 0;
  klumo::rpc::Decoder decode = [&](std::string_view body) {
    bytes += body.size();
    return klumo::Error();
  };
  InsnCounter insn;
  for (auto _ : state) {
    klumo::Error err = client.Call(ctx, &decode, "GET", url);
    if (err) state.SkipWithError(err.text().c_str());
  }
  insn.report(state);
  benchmark::DoNotOptimize(bytes);
}

size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

void BM_BareCurlGet(benchmark::State& state) {
  std::string url = server().url("/v1/evons");
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // As the transport does for loopback: no proxy looked up in the environment.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  // The header lines the signed request carries, in its order and of its
  // lengths, made once; and like it without libcurl's default Accept.
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Authorization: Kelto AK:AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
  headers = curl_slist_append(headers, ("User-Agent: " + klumo::rpc::UserAgent).c_str());
  headers = curl_slist_append(headers, "X-Reqid: AAAAAAAAAAAAAAAA");
  headers = curl_slist_append(headers, "Accept:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  InsnCounter insn;
  for (auto _ : state) {
    body.clear();
    CURLcode rc = curl_easy_perform(easy);
    if (rc != CURLE_OK) state.SkipWithError(curl_easy_strerror(rc));
  }
  insn.report(state);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
}

// Answers at once from memory: what remains is the client's own work.
class Canned : public klumo::http::Transport {
 public:
  klumo::Result<std::unique_ptr<klumo::http::Response>> RoundTrip(const klumo::Ctx&,
                                                                   klumo::http::Request&) override {
    auto r = std::make_unique<klumo::http::Response>();
    r->statusCode = 200;
    r->contentLength = static_cast<int64_t>(kBody.size());
    r->header.Set("Content-Type", "application/json");
    r->body = std::make_unique<klumo::seekable::Reader>(kBody);
    return r;
  }
};

void BM_RpcSignedNoNetwork(benchmark::State& state) {
  klumo::rpc::Client client(std::make_shared<klumo::keltomac::Transport>(
      klumo::keltomac::Mac{"AK", "bench-secret"}, std::make_shared<Canned>()));
  auto ctx = klumo::xlog::NewContext(klumo::Context::Background(), klumo::xlog::NewDummy());
  klumo::rpc::Decoder decode = [](std::string_view) { return klumo::Error(); };
  InsnCounter insn;
  for (auto _ : state) {
    klumo::Error err = client.Call(ctx, &decode, "GET", "http://127.0.0.1:1/v1/evons");
    if (err) state.SkipWithError(err.text().c_str());
  }
  insn.report(state);
}

// The same request through the bare transport: splits the cost between the
// transport and the client with its signer.
void BM_TransportGet(benchmark::State& state) {
  std::string url = server().url("/v1/evons");
  auto t = klumo::http::NewCurlTransport();
  InsnCounter insn;
  for (auto _ : state) {
    auto req = klumo::http::NewRequest("GET", url).value;
    req->header.Set("X-Reqid", "AAAAAAAAAAAAAAAA");
    req->header.Set("User-Agent", klumo::rpc::UserAgent);
    req->header.Set("Authorization", "Kelto AK:AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    auto res = t->RoundTrip(klumo::Context::Background(), *req);
    if (res.err) state.SkipWithError(res.err.text().c_str());
    else klumo::http::drainAndClose(*res.value->body);
  }
  insn.report(state);
}
}  // namespace

BENCHMARK(BM_RpcSignedGet)->UseRealTime();
BENCHMARK(BM_BareCurlGet)->UseRealTime();
BENCHMARK(BM_TransportGet)->UseRealTime();
BENCHMARK(BM_RpcSignedNoNetwork);
