/*
 * Finds or starts one Docker Engine and registry for the process and talks to them through shell
 * scripts that run curl. The first call to sharedDocker fills a single static record, either from
 * the folder in KLUMO_DOCKER_DIR or from a new temporary folder in which start-docker is run;
 * later calls reuse that result, failure included. The image helpers take the DockerEnv obtained
 * this way and build on sh, where an empty string means success.
 */
#include "support/docker_env.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "support/subprocess.h"

namespace klumo::testing {

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The output of a successful script is dropped, so a caller who needs it must send it to a file,
// as registryTags does.
std::string sh(const std::string& script) {
  std::map<std::string, std::string> env = {
      {"PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}};
  ProcessResult r = runProcess({"/bin/sh", "-c", script}, env);
  return r.status == 0 ? std::string() : "exit " + std::to_string(r.status) + ": " + r.out + r.err;
}

std::string shellQuote(const std::string& s) { return "'" + s + "'"; }

// Reads the KEY=VALUE lines that start-docker wrote.
bool readEnvFile(const std::string& dir, DockerEnv& d) {
  std::ifstream in(dir + "/env");
  if (!in) return false;
  std::map<std::string, std::string> kv;
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    // Splits at the first '=', so a value may hold one itself: "A=b=c" gives the key A and the
    // value "b=c".
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  d.dockerHost = kv["DOCKER_HOST"];
  d.socket = kv["DOCKER_SOCK"];
  d.registry = kv["REGISTRY"];
  d.tokenFile = kv["REGISTRY_TOKEN_FILE"];
  d.token = readFile(d.tokenFile);
  // A missing token file reads as empty text and so fails here too.
  return !d.socket.empty() && !d.registry.empty() && !d.token.empty();
}

// An Engine and registry that this process started and stops at exit.
struct OwnDocker {
  std::string dir;
  ~OwnDocker() {
    // An empty dir means that the Engine belongs to a fixture or that no folder was made, so there
    // is nothing to stop.
    if (dir.empty()) return;
    sh(std::string(KLUMO_SOURCE_DIR) + "/tools/start-docker stop " + shellQuote(dir) +
       " && rm -rf " + shellQuote(dir));
  }
};

struct Shared {
  DockerEnv env;
  std::string reason;
  bool ok = false;
  OwnDocker own;
};

Shared& shared() {
  static Shared s;
  static std::once_flag once;
  std::call_once(once, [] {
    const char* fixture = std::getenv("KLUMO_DOCKER_DIR");
    std::string dir;
    if (fixture != nullptr && *fixture != '\0') {
      dir = fixture;
    } else {
      char tmpl[] = "/tmp/klumo-dkt.XXXXXX";
      if (mkdtemp(tmpl) == nullptr) {
        s.reason = "cannot make a folder for the Docker Engine";
        return;
      }
      dir = tmpl;
      // Set before the start, so that the destructor also stops and removes an Engine that came up
      // only halfway.
      s.own.dir = dir;
      // The result is not looked at: the env file read below decides whether the start worked, and
      // the skip file gives the reason if not.
      sh(std::string(KLUMO_SOURCE_DIR) + "/tools/start-docker start " + shellQuote(dir));
    }
    s.ok = readEnvFile(dir, s.env);
    if (!s.ok) {
      std::string skip = readFile(dir + "/skip");
      s.reason = skip.empty() ? "the Docker Engine was not started (no " + dir + "/env)"
                              : "no Docker Engine here: " + skip;
    }
  });
  return s;
}

}  // namespace

const DockerEnv* sharedDocker(std::string& reason) {
  Shared& s = shared();
  reason = s.reason;
  return s.ok ? &s.env : nullptr;
}

bool dockerRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true" && geteuid() == 0;
}

std::string importImage(const DockerEnv& d, const std::string& name, size_t size) {
  // The tag follows the last colon: "app:v1" gives the repository "app" and the tag "v1", while
  // plain "app" gets "latest".
  size_t colon = name.rfind(':');
  std::string repo = name.substr(0, colon),
              tag = colon == std::string::npos ? "latest" : name.substr(colon + 1);
  // set -e ends the script at the first failing step, and the trap removes the temporary folder
  // either way. The closing case searches the answer for "error" because the Engine can report a
  // failed import in the body of a successful response.
  std::string script =
      "set -e; t=$(mktemp -d); trap 'rm -rf \"$t\"' EXIT; mkdir \"$t/root\"; "
      "printf '%s\\n' " +
      shellQuote(name) +
      " > \"$t/root/name\"; "
      "head -c " +
      std::to_string(size) +
      " /dev/urandom > \"$t/root/blob\"; "
      "tar c -C \"$t/root\" . > \"$t/image.tar\"; "
      "out=$(curl -sS --fail-with-body --unix-socket " +
      shellQuote(d.socket) +
      " -X POST -H 'Content-Type: application/x-tar' --data-binary @\"$t/image.tar\" "
      "\"http://docker/v1.20/images/create?fromSrc=-&repo=" +
      repo + "&tag=" + tag +
      "\"); "
      "case $out in *error*) echo \"$out\"; exit 1;; esac";
  return sh(script);
}

bool engineHasImage(const DockerEnv& d, const std::string& name) {
  // With -f curl exits non-zero on an HTTP error such as 404, so an empty result means that the
  // image was found.
  return sh("curl -sf -o /dev/null --unix-socket " + shellQuote(d.socket) + " " +
            shellQuote("http://docker/v1.20/images/" + name + "/json"))
      .empty();
}

void removeImage(const DockerEnv& d, const std::string& name) {
  sh("curl -s -o /dev/null -X DELETE --unix-socket " + shellQuote(d.socket) + " " +
     shellQuote("http://docker/v1.20/images/" + name + "?force=1"));
}

std::string registryTags(const DockerEnv& d, const std::string& repository) {
  // The process id keeps test binaries that run at the same time from sharing the file.
  std::string file = "/tmp/klumo-tags." + std::to_string(getpid());
  std::string err =
      sh("curl -s -u " + shellQuote("__KEVONCTL_PULL__:" + d.token) + " -o " + file + " " +
         shellQuote("http://" + d.registry + "/v2/" + repository + "/tags/list"));
  std::string body = readFile(file);
  std::remove(file.c_str());
  // curl runs without -f here, so an error answer also lands in the file; looking for "tags" tells
  // a list from an error.
  if (!err.empty() || body.find("\"tags\"") == std::string::npos) return "";
  return body;
}

}  // namespace klumo::testing
