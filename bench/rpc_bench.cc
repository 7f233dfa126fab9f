// A signed GET through rpc::Client against a bare libcurl GET of the same
// request (same URL, same header lines, one reused connection), both to the
// same local server; and the client's own cost with no network at all.
//
// Besides each side on its own, BM_SignedAgainstBare sends one request of
// each side in turn and times them one by one, so that whatever the machine
// does meanwhile (other builds, a virtual CPU waking up late) falls on both
// sides alike: its "ratio" counter is the comparison to read.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <time.h>

#include <chrono>

#include "auth/keltomac.h"
#include "auth/seekable.h"
#include "insn_counter.h"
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

// The signed side: rpc::Client over the signer over the libcurl transport.
class SignedGet {
 public:
  SignedGet()
      : url_(server().url("/v1/evons")),
        client_(std::make_shared<klumo::auth::Transport>(klumo::auth::Mac{"AK", "bench-secret"},
                                                         klumo::http::NewCurlTransport())),
        ctx_(klumo::xlog::NewContext(klumo::Context::Background(), klumo::xlog::NewDummy())),
        decode_([this](std::string_view body) {
          bytes_ += body.size();
          return klumo::Error();
        }) {}

  klumo::Error operator()() { return client_.Call(ctx_, &decode_, "GET", url_); }

 private:
  std::string url_;
  klumo::rpc::Client client_;
  klumo::Ctx ctx_;
  size_t bytes_ = 0;
  klumo::rpc::Decoder decode_;
};

// The bare side: one easy handle, set up once, performed again and again.
class BareGet {
 public:
  BareGet() : easy_(curl_easy_init()) {
    url_ = server().url("/v1/evons");
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // As the transport does for loopback: no proxy looked up in the environment.
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "*");
    // The header lines the signed request carries, in its order and of its
    // lengths, made once; and like it without libcurl's default Accept.
    headers_ = curl_slist_append(headers_, "Authorization: Kelto AK:AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    headers_ = curl_slist_append(headers_, ("User-Agent: " + klumo::rpc::UserAgent).c_str());
    headers_ = curl_slist_append(headers_, "X-Reqid: AAAAAAAAAAAAAAAA");
    headers_ = curl_slist_append(headers_, "Accept:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  }
  ~BareGet() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
  }
  BareGet(const BareGet&) = delete;
  BareGet& operator=(const BareGet&) = delete;

  const char* operator()() {
    body_.clear();
    CURLcode rc = curl_easy_perform(easy_);
    return rc == CURLE_OK ? nullptr : curl_easy_strerror(rc);
  }

 private:
  static size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
  }

  CURL* easy_;
  curl_slist* headers_ = nullptr;
  std::string url_;
  std::string body_;
};

void BM_RpcSignedGet(benchmark::State& state) {
  SignedGet get;
  InsnCounter insn;
  for (auto _ : state) {
    klumo::Error err = get();
    if (err) state.SkipWithError(err.text().c_str());
  }
  insn.report(state);
}

void BM_BareCurlGet(benchmark::State& state) {
  BareGet get;
  InsnCounter insn;
  for (auto _ : state) {
    if (const char* err = get()) state.SkipWithError(err);
  }
  insn.report(state);
}

// This thread's CPU time, user and kernel: unlike the wall time it leaves
// out the waits, which on a virtual machine are most of a loopback request.
double threadCpuUs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// What one side spent over the run.
struct Spent {
  std::chrono::steady_clock::duration wall{};
  double cpuUs = 0;
  uint64_t insn = 0;
};

// One of each per iteration, the order swapped every time so that neither
// side always finds the server just woken by the other.
void BM_SignedAgainstBare(benchmark::State& state) {
  SignedGet rpc;
  BareGet bare;
  InsnCounter insn;
  Spent rpcSpent, bareSpent;
  auto measure = [&](Spent& spent, auto&& send) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = threadCpuUs();
    uint64_t i0 = insn.now();
    send();
    spent.insn += insn.now() - i0;
    spent.cpuUs += threadCpuUs() - c0;
    spent.wall += std::chrono::steady_clock::now() - t0;
  };
  auto timeRpc = [&] {
    measure(rpcSpent, [&] {
      if (klumo::Error err = rpc()) state.SkipWithError(err.text().c_str());
    });
  };
  auto timeBare = [&] {
    measure(bareSpent, [&] {
      if (const char* err = bare()) state.SkipWithError(err);
    });
  };
  bool rpcFirst = true;
  for (auto _ : state) {
    if (rpcFirst) {
      timeRpc();
      timeBare();
    } else {
      timeBare();
      timeRpc();
    }
    rpcFirst = !rpcFirst;
  }
  auto perRequest = [](double total) {
    return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
  };
  double rpcUs = std::chrono::duration<double, std::micro>(rpcSpent.wall).count();
  double bareUs = std::chrono::duration<double, std::micro>(bareSpent.wall).count();
  state.counters["rpc_us"] = perRequest(rpcUs);
  state.counters["bare_us"] = perRequest(bareUs);
  if (bareUs > 0) state.counters["ratio"] = rpcUs / bareUs;
  state.counters["rpc_cpu_us"] = perRequest(rpcSpent.cpuUs);
  state.counters["bare_cpu_us"] = perRequest(bareSpent.cpuUs);
  if (bareSpent.cpuUs > 0) state.counters["cpu_ratio"] = rpcSpent.cpuUs / bareSpent.cpuUs;
  if (insn.ok()) {
    state.counters["rpc_insn"] = perRequest(static_cast<double>(rpcSpent.insn));
    state.counters["bare_insn"] = perRequest(static_cast<double>(bareSpent.insn));
  }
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
    r->body = std::make_unique<klumo::auth::Reader>(kBody);
    return r;
  }
};

void BM_RpcSignedNoNetwork(benchmark::State& state) {
  klumo::rpc::Client client(std::make_shared<klumo::auth::Transport>(
      klumo::auth::Mac{"AK", "bench-secret"}, std::make_shared<Canned>()));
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
    if (res.err)
      state.SkipWithError(res.err.text().c_str());
    else
      klumo::http::drainAndClose(*res.value->body);
  }
  insn.report(state);
}
}  // namespace

BENCHMARK(BM_RpcSignedGet)->UseRealTime();
BENCHMARK(BM_BareCurlGet)->UseRealTime();
BENCHMARK(BM_SignedAgainstBare)->UseRealTime();
BENCHMARK(BM_TransportGet)->UseRealTime();
BENCHMARK(BM_RpcSignedNoNetwork);
