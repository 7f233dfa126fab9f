/*
 * Sets up one Docker Engine for the whole process and moves the calling thread into that Engine's
 * network namespace. The first namespacedEngine call does the work in holder(): start or share an
 * Engine, read its settings, join the namespace, then build and push the test image under a file
 * lock. Later calls return the same outcome, a failure included. A lumod has to be started after
 * that call, because child processes inherit the namespace. Requests to the Engine go through curl
 * on its unix socket.
 */
#include "engine_in_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "docker/engine_query.h"
#include "docker/registry_auth.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace klumo::e2e {
namespace {

using testing::runProcess;

std::map<std::string, std::string> plainEnv() {
  return {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
}

struct Holder {
  std::unique_ptr<testing::TempDir> dir;  // only when this process started the Engine
  std::string path;
  NamespacedEngine engine;
  std::string reason;
  bool ready = false;
  int hostNs = -1;

  // The stop command runs from the namespace the process began in, hence setns first. With a
  // shared Engine dir is null and nothing is stopped. The directory is deleted only after this
  // body, so its files are still there for the stop command.
  ~Holder() {
    if (hostNs >= 0) setns(hostNs, CLONE_NEWNET);
    if (!dir) return;
    runProcess({std::string(KLUMO_SOURCE_DIR) + "/tools/start-docker", "stop", path}, plainEnv());
  }
};

}  // namespace

// Only stdout comes back: when the Engine cannot be reached the result is an empty string, while
// an HTTP error gives the Engine's error body.
std::string curl(const std::string& socket, std::vector<std::string> args) {
  std::vector<std::string> argv = {"/usr/bin/curl", "-sS", "--unix-socket", socket};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, plainEnv()).out;
}

std::string buildTestImage(const std::string& socket, const std::string& registry,
                           const std::string& tokenFile, const std::string& dir) {
  std::string root = dir + "/rootfs";
  std::filesystem::create_directories(root + "/bin");
  std::filesystem::create_directories(root + "/www");
  std::filesystem::copy_file("/bin/busybox", root + "/bin/busybox",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(root + "/www/health") << "ok\n";
  // A request that takes a while (its query: seconds): one in flight when
  // its instance is stopped is cut, unless the instance was drained first.
  std::filesystem::create_directories(root + "/www/cgi-bin");
  // A query of 3 sleeps 3 seconds; an empty one, or one with a character other than digits and
  // dots such as 3s, sleeps 0.5. The rootfs has no applet links, so sleep is called through the
  // busybox path.
  std::ofstream(root + "/www/cgi-bin/slow")
      << "#!/bin/busybox sh\n"
         "t=${QUERY_STRING:-0.5}\n"
         "case $t in *[!0-9.]*) t=0.5 ;; esac\n"
         "/bin/busybox sleep $t\n"
         "printf 'Content-Type: text/plain\\r\\n\\r\\nslow\\n'\n";
  std::filesystem::permissions(root + "/www/cgi-bin/slow",
                               static_cast<std::filesystem::perms>(0755));
  auto tar = runProcess({"/bin/tar", "cf", dir + "/rootfs.tar", "-C", root, "."}, plainEnv());
  if (tar.status != 0) return "tar: " + tar.err;
  std::string repo = registry + "/u1/hello";
  // With CRASH unset, test -z has no operand and is true, so the exit is skipped; CRASH=1 makes it
  // false. The & puts the whole FLOOD check in the background, so httpd starts either way.
  std::string cmd =
      "CMD [\"/bin/busybox\",\"sh\",\"-c\",\"echo out-line MODE=$MODE; echo err-line >&2; "
      "test -z $CRASH || exit 3; "
      "test -z $FLOOD || /bin/busybox yes & "
      "exec /bin/busybox httpd -f -p 8080 -h /www\"]";
  std::string query =
      docker::encodeQuery({{"fromSrc", "-"}, {"repo", repo}, {"tag", "1.0"}, {"changes", cmd}});
  std::string out =
      curl(socket, {"-X", "POST", "-H", "Content-Type: application/x-tar", "--data-binary",
                    "@" + dir + "/rootfs.tar", "http://docker/v1.40/images/create?" + query});
  if (out.find("sha256:") == std::string::npos) return "import: " + out;
  // Both tags name the same image, so 1.0 and 2.0 differ in name only.
  curl(socket,
       {"-X", "POST", "http://docker/v1.40/images/" + repo + ":1.0/tag?repo=" + repo + "&tag=2.0"});
  std::string token;
  std::ifstream(tokenFile) >> token;
  std::string auth = docker::genDockerAuth(token, registry);
  for (const char* tag : {"1.0", "2.0"}) {
    out = curl(socket, {"-X", "POST", "-H", "X-Registry-Auth: " + auth,
                        "http://docker/v1.40/images/" + repo + "/push?tag=" + tag});
    // A push reports its errors inside the progress stream, after the HTTP status has been sent,
    // so the body is searched.
    if (out.find("\"error\"") != std::string::npos) return "push: " + out;
  }
  return "";
}

namespace {

// tried is set before any work, so a failed setup is not repeated: later callers get the stored
// reason.
Holder& holder() {
  static Holder h;
  static bool tried = false;
  if (tried) return h;
  tried = true;
  if (geteuid() != 0) {
    h.reason = "the Docker Engine in a network namespace needs root";
    return h;
  }
  const char* shared = std::getenv("KLUMO_NETNS_DOCKER_DIR");
  // dir stays null on this path, which is what keeps the destructor from stopping an Engine that
  // others use.
  if (shared != nullptr && *shared != 0) {
    h.path = shared;
    std::ifstream skip(h.path + "/skip");
    if (skip) {
      std::getline(skip, h.reason);
      return h;
    }
  } else {
    h.dir = std::make_unique<testing::TempDir>();
    h.path = h.dir->path();
    auto r =
        runProcess({std::string(KLUMO_SOURCE_DIR) + "/tools/start-docker", "start-netns", h.path},
                   plainEnv(), std::chrono::seconds(90));
    if (r.status != 0) {
      h.reason = "tools/start-docker start-netns: " + r.err;
      return h;
    }
  }
  std::ifstream env(h.path + "/env");
  std::string line;
  // Splits at the first equals sign, so a value may contain more of them; unknown keys are
  // ignored.
  while (std::getline(env, line)) {
    auto eq = line.find('=');
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "DOCKER_SOCK") h.engine.socket = value;
    if (key == "REGISTRY") h.engine.registry = value;
    if (key == "REGISTRY_TOKEN_FILE") h.engine.tokenFile = value;
    if (key == "NETNS") h.engine.netns = value;
  }
  // Join the namespace: every process started from here on is inside it.
  h.hostNs = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  // setns moves the calling thread alone; threads and processes it creates afterwards start inside
  // the namespace.
  int ns = open(("/run/netns/" + h.engine.netns).c_str(), O_RDONLY | O_CLOEXEC);
  if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
    h.reason = "cannot join the network namespace " + h.engine.netns;
    return h;
  }
  close(ns);
  // The cases of a ctest run share the Engine: the first builds the image,
  // the others wait for it under the lock.
  int lock = open((h.path + "/image.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  flock(lock, LOCK_EX);
  std::string failure;
  if (!std::filesystem::exists(h.path + "/image.built")) {
    failure = buildTestImage(h.engine.socket, h.engine.registry, h.engine.tokenFile, h.path);
    // The marker is written only after a successful build, so after a failure the next process to
    // get the lock tries again.
    if (failure.empty()) std::ofstream(h.path + "/image.built") << "yes\n";
  }
  close(lock);
  if (!failure.empty()) {
    h.reason = "cannot build the test image: " + failure;
    return h;
  }
  h.ready = true;
  return h;
}

}  // namespace

std::vector<std::string> NamespacedEngine::lumodArgs() const {
  return {"--runtime",
          "docker",
          "--engine",
          "unix://" + socket,
          "--registry",
          registry,
          "--registry-token-file",
          tokenFile};
}

// Parsing is told not to throw: an empty or malformed answer becomes null, but an Engine error in
// JSON is returned as it is.
nlohmann::json NamespacedEngine::get(const std::string& path) const {
  auto j = nlohmann::json::parse(curl(socket, {"http://docker/v1.40" + path}), nullptr, false);
  return j.is_discarded() ? nlohmann::json() : j;
}

void NamespacedEngine::remove(const std::string& id) const {
  curl(socket, {"-X", "DELETE", "http://docker/v1.40/containers/" + id + "?force=1"});
}

nlohmann::json NamespacedEngine::containers() const { return get("/containers/json?all=1"); }

const NamespacedEngine* namespacedEngine(std::string& reason) {
  Holder& h = holder();
  reason = h.reason;
  return h.ready ? &h.engine : nullptr;
}

}  // namespace klumo::e2e
