// The built klumoctl as a process: exit statuses, the standard error line
// with its local date and time, and argv[0] as the tool's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/golden.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = std::string(KLUMO_BINARY_DIR) + "/bin/klumoctl";

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

class Process : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/klumoctl-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `program` with argv[0] set to `argv0`, a fresh HOME and the given
  // TZ; standard input is empty.
  Outcome run(const std::string& program, const std::string& argv0,
              const std::vector<std::string>& args, const std::string& tz = "UTC") {
    std::vector<std::string> words = {argv0};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string home = "HOME=" + dir_.string(), zone = "TZ=" + tz;
    std::vector<char*> envp = {home.data(), zone.data(), nullptr};

    fs::path out = dir_ / "out", err = dir_ / "err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Outcome o;
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return o;
    int ws = 0;
    waitpid(pid, &ws, 0);
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    o.out = slurp(out);
    o.err = slurp(err);
    return o;
  }

  // A link to the binary under `name` in the test's folder.
  std::string link(const std::string& name) {
    fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    fs::create_symlink(kBinary, p);
    return p.string();
  }

  fs::path dir_;
};

TEST_F(Process, ExitStatuses) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{}, 0},      {{"--help"}, 0},     {{"help", "nope"}, 0},       {{"attach"}, 0},
      {{"reg"}, 1}, {{"list", "-v"}, 1}, {{"deploy", "-e", "-1"}, 1},
  };
  for (const Case& c : cases) {
    Outcome o = run(kBinary, "klumoctl", c.args);
    EXPECT_EQ(o.status, c.status) << ::testing::PrintToString(c.args) << o.err;
  }
  Outcome help = run(kBinary, "klumoctl", {});
  EXPECT_EQ(help.out, klumo::testing::golden("root"));
  EXPECT_EQ(help.err, "");
}

std::string stamp(std::chrono::system_clock::time_point t, const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &local);
  return buf;
}

// The error line carries the local date and time of the process's zone.
TEST_F(Process, ErrorLineHasTheLocalDateAndTime) {
  auto before = std::chrono::system_clock::now();
  Outcome o = run(kBinary, "klumoctl", {"list", "-v"}, "Asia/Shanghai");
  auto after = std::chrono::system_clock::now();
  ASSERT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  const std::string text = "unknown shorthand flag: 'v' in -v\n";
  ASSERT_EQ(o.err.size(), 20 + text.size()) << o.err;
  std::string prefix = o.err.substr(0, 20);
  EXPECT_GE(prefix, stamp(before, "Asia/Shanghai"));
  EXPECT_LE(prefix, stamp(after, "Asia/Shanghai"));
  EXPECT_EQ(o.err.substr(20), text);
}

TEST_F(Process, FullPathWithExtensionNamesTheTool) {
  std::string path = link("bin/klumoctl.exe");
  Outcome o = run(path, path, {"--help"});
  EXPECT_NE(o.out.find("Usage:\n  " + path + " <command> [flags]\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("  -h, --help      help for " + path + "\n"), std::string::npos);

  o = run(path, path, {"reg"});
  EXPECT_EQ(o.err.substr(20),
            "unknown command \"reg\" for \"" + path +
                "\"\n\nDid you mean this?\n\tlog\n\tregion\n\tregister\n\tregister\n");
}

TEST_F(Process, ArgvZeroWithABlankIsCutThere) {
  std::string path = link("my tools/klumoctl");
  std::string cut = (dir_ / "my").string();
  Outcome o = run(path, path, {"deploy", "--help"});
  EXPECT_NE(o.out.find("Usage:\n  " + cut + " deploy [flags]\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("Examples:\n  " + path + " deploy <evon> --all\n"), std::string::npos);

  o = run(path, path, {"exec"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.substr(20),
            "unknown command \"exec\" for \"" + cut + "\"\n\nDid you mean this?\n\tattach\n");
}

}  // namespace
