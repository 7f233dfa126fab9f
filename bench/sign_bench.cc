// SignRequest against OpenSSL's bare HMAC-SHA1 over the same bytes: the
// signer's own cost is what it adds on top of the MAC.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "auth/keltomac.h"
#include "auth/seekable.h"

namespace {

const std::string kSecret = "bench-secret-key-0123456789";

std::string jsonBody(size_t n) {
  std::string s = "{\"data\":\"";
  while (s.size() + 2 < n) s += static_cast<char>('a' + s.size() % 26);
  return s + "\"}";
}

std::unique_ptr<klumo::http::Request> request(const std::string& body) {
  auto r = klumo::http::NewRequest(
               "POST", "https://lumo-controller.kelto.example/v1/evons/app1/releases",
               std::make_shared<klumo::auth::Reader>(body), static_cast<int64_t>(body.size()))
               .value;
  r->header.Set("Content-Type", "application/json");
  r->header.Set("X-Reqid", "AAAAAAAAAAAAAAAA");
  r->header.Set("User-Agent", "bench");
  return r;
}

void BM_SignRequest(benchmark::State& state) {
  std::string body = jsonBody(static_cast<size_t>(state.range(0)));
  auto req = request(body);
  for (auto _ : state) {
    auto mac = klumo::auth::SignRequest(kSecret, *req);
    benchmark::DoNotOptimize(mac.value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_BareHmacSha1(benchmark::State& state) {
  std::string body = jsonBody(static_cast<size_t>(state.range(0)));
  // The same bytes the signer covers, assembled once outside the loop.
  std::string data =
      "POST /v1/evons/app1/releases\nHost: lumo-controller.kelto.example\nContent-Type: "
      "application/json\n\n" +
      body;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    HMAC(EVP_sha1(), kSecret.data(), static_cast<int>(kSecret.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_SignRequest)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(BM_BareHmacSha1)->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20);
