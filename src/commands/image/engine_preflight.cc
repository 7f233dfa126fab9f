#include "commands/image/engine_preflight.h"

#include <charconv>
#include <climits>
#include <vector>

#include "shell/env.h"
#include "shell/errors.h"
#include "text/quote.h"

namespace klumo::commands {

namespace {

// A version part as a decimal number (one optional sign, then digits only);
// anything else, such as "0-ce", counts as 0. A number beyond the range of
// the type is taken as the nearest bound, so a huge major version is still
// recent rather than 0.
long long versionNumber(std::string_view part) {
  bool negative = false;
  if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
  if (part.empty()) return 0;
  unsigned long long n = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
  if (end != part.data() + part.size()) return 0;
  if (ec == std::errc::result_out_of_range || n > static_cast<unsigned long long>(LLONG_MAX)) {
    return negative ? LLONG_MIN : LLONG_MAX;
  }
  if (ec != std::errc()) return 0;
  return negative ? -static_cast<long long>(n) : static_cast<long long>(n);
}

}  // namespace

Result<std::shared_ptr<docker::EngineClient>> obtainDockerCli(const shell::Env& env) {
  std::string host = env.getenv("DOCKER_HOST");
  if (host.empty()) host = docker::kDefaultDockerHost;
  http::Header headers;
  headers.Set("User-Agent", "engine-api-cli-1.0");
  Result<std::shared_ptr<docker::EngineClient>> client =
      docker::EngineClient::New(host, "1.20", headers);
  if (!client.ok())
    return newError("dockerclient.NewClient error: " + text::quote(client.err.text()));
  return client;
}

Error checkDockerDaemonVersion(const std::string& version) {
  std::vector<long long> numbers;
  size_t start = 0;
  while (true) {
    size_t dot = version.find('.', start);
    numbers.push_back(versionNumber(std::string_view(version).substr(start, dot - start)));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  bool tooOld = numbers[0] < 1 || (numbers.size() >= 2 && numbers[0] == 1 && numbers[1] < 12);
  if (!tooOld) return Error();
  return shell::newEvonCliError(
      shell::kErrLocal,
      "Docker version " + version + " not supported, please upgrade to at least 1.12");
}

Error silentDaemonOr(const Error& err) {
  if (err.text().find(ContextError(true).text()) != std::string::npos)
    return newError(kDaemonSilent);
  return err;
}

Result<std::shared_ptr<docker::EngineClient>> enginePreflight(const shell::Env& env,
                                                              const Ctx& ctx) {
  Result<std::shared_ptr<docker::EngineClient>> client = obtainDockerCli(env);
  if (!client.ok()) return client.err;
  auto limited = Context::WithTimeout(ctx, env.engineQueryLimit);
  Result<std::string> version = client.value->ServerVersion(limited);
  if (!version.ok()) return silentDaemonOr(version.err);
  if (Error err = checkDockerDaemonVersion(version.value)) return err;
  return client;
}

}  // namespace klumo::commands
