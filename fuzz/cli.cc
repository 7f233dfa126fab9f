// The command line: argv (the input split at NUL bytes) through the flag
// parser, dispatch and every run function, with no network. The controller
// client is the real one over a transport that refuses every request, the
// Engine is a unix socket that does not exist, and HOME and the working
// folder are a fresh temporary folder per input. Words are rewritten so that
// no path can leave that folder: "/" becomes "_" and ".." becomes "_.".
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/table.h"
#include "http/transport.h"
#include "shell/env.h"

namespace {

namespace fs = std::filesystem;

class RefusingTransport : public klumo::http::Transport {
 public:
  klumo::Result<std::unique_ptr<klumo::http::Response>> RoundTrip(const klumo::Ctx&,
                                                                  klumo::http::Request&) override {
    return klumo::makeError<klumo::http::DialError>(
        "dial tcp 127.0.0.1:1: connect: connection refused");
  }
};

// Made once and never destroyed, so the exit handler can still remove it.
const fs::path& root() {
  static const fs::path* dir = [] {
    char tmpl[] = "/tmp/klumo-fuzz-cli-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    auto* path = new fs::path(tmpl);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(root(), ec);
    });
    return path;
  }();
  return *dir;
}

// A fresh world: an empty HOME, a hosts-config file and a spec folder that
// the words can name ("hosts.json", "app").
void resetFolder() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root(), ec)) fs::remove_all(e.path(), ec);
  fs::create_directories(root() / "home");
  fs::create_directories(root() / "app");
  std::ofstream(root() / "hosts.json") << R"({"lumo-controller": "http://127.0.0.1:1"})";
  std::ofstream(root() / "app" / "lumo.yaml")
      << "evonname: fuzz-app\nversion: v1\nimage: app:1.0\nflavor: small\nport: 8080\n";
}

std::string confine(std::string word) {
  for (char& c : word) {
    if (c == '/') c = '_';
  }
  for (size_t at = word.find(".."); at != std::string::npos; at = word.find("..", at)) {
    word[at] = '_';
  }
  return word;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Relative paths resolve inside the temporary folder (so run the target
  // with absolute corpus paths, as tools/fuzz does).
  fs::current_path(root());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words = {"klumoctl"};
  std::string input(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= input.size() && words.size() <= 64;) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    words.push_back(confine(input.substr(start, end - start)));
    start = end + 1;
  }
  resetFolder();

  klumo::StringReader in("");
  klumo::StringWriter out, err;
  klumo::shell::Env env;
  env.args = words;
  const std::string home = (root() / "home").string();
  const std::string docker = "unix://" + (root() / "no-engine.sock").string();
  env.lookupEnv = [&](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return home;
    if (name == "DOCKER_HOST") return docker;
    if (name == "KLUMOCTL_STORE_KEY") return std::string("fuzz-store-key16");
    return std::nullopt;
  };
  env.in = {&in, -1, false};
  env.out = {&out, -1, false};
  env.err = {&err, -1, false};
  env.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
  env.newTransport = [] { return std::make_shared<RefusingTransport>(); };
  int status = klumo::commands::run(env);
  if (status < 0 || status > 2) std::abort();  // the program has exactly three exit statuses
  return 0;
}
