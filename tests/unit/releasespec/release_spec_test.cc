#include "releasespec/release_spec.h"

#include <gtest/gtest.h>

#include <string>

namespace klumo::releasespec {
namespace {

// Every field on a line of its own, so that a mismatch shows where it is.
std::string describe(const releasespec::buildArgs& b) {
  std::string out = "verstr=" + b.Verstr + "\ndesc=" + b.Desc + "\nimage=" + b.Image +
                    "\nflavor=" + b.Flavor + "\nnetwork=" + b.Network +
                    "\nport=" + std::to_string(b.Port) + "\nmount_path=" + b.MountPath +
                    "\nhealth=" + b.HealthCk.Path + "," + std::to_string(b.HealthCk.Timeout) +
                    "\nlogs=";
  for (const auto& p : b.LogFilePaths) out += "[" + p + "]";
  out += "\nevonname=" + b.EvonName + "\nenv=";
  if (b.Env) {
    out += "{";
    for (const auto& [scope, vars] : *b.Env) {
      out += scope + ":";
      for (const auto& v : vars) out += "(" + v.Key + "=" + v.Value + ")";
      out += ";";
    }
    out += "}";
  }
  return out;
}

releasespec::buildArgs mustRead(const std::string& yaml) {
  Result<releasespec::buildArgs> r = releasespec::readSpec(yaml);
  EXPECT_FALSE(r.err) << yaml << "\n-> " << r.err.text();
  return r.value;
}

TEST(ReadSpec, FillsEveryField) {
  releasespec::buildArgs got = mustRead(
      "verstr: v2\n"
      "desc: first one\n"
      "image: app:1.0\n"
      "flavor: C2M4\n"
      "network: bridge\n"
      "port: 8080\n"
      "mount_path: /data\n"
      "health_check:\n"
      "  path: /health\n"
      "  timeout: 3\n"
      "log_file_paths: [/var/log/a, /var/log/b]\n"
      "evonname: app1\n"
      "env:\n"
      "  z0:\n"
      "    - key: B\n"
      "      value: 2\n"
      "  global:\n"
      "    - key: A\n"
      "      value: one\n");
  releasespec::buildArgs want;
  want.Verstr = "v2";
  want.Desc = "first one";
  want.Image = "app:1.0";
  want.Flavor = "C2M4";
  want.Network = "bridge";
  want.Port = 8080;
  want.MountPath = "/data";
  want.HealthCk = {"/health", 3};
  want.LogFilePaths = {"/var/log/a", "/var/log/b"};
  want.EvonName = "app1";
  want.Env = releasespec::EnvMap{{"global", {{"A", "one"}}}, {"z0", {{"B", "2"}}}};
  EXPECT_EQ(describe(got), describe(want));
}

TEST(ReadSpec, DefaultSpecYieldsItsFourValues) {
  releasespec::buildArgs want;
  want.EvonName = "you-evon-name";
  want.Verstr = "v1";
  want.Image = "you-app:1.0";
  want.Flavor = "C1M1";
  EXPECT_EQ(describe(mustRead(std::string(releasespec::defaultSpec))), describe(want));
}

TEST(ReadSpec, DefaultSpecHasItsFixedLines) {
  std::string spec(releasespec::defaultSpec);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = spec.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(spec.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 21u);
  ASSERT_EQ(spec.back(), '\n');
  // Lines given exactly, and the fixed start of the lines that end in a comment.
  const std::vector<std::pair<std::size_t, std::string>> exact = {
      {1, ""},
      {2, "---"},
      {4, "verstr: v1 # 当前版本名称"},
      {6, "desc:  # 描述信息，可选"},
      {8, "health_check:"},
      {11, "  "},
      {14, "  # global:"},
      {15, "  #   - key: ENV_KEY"},
      {16, "  #     value: ENV_VALUE"},
      {17, "  # z0:"},
      {18, "  #   - key: ENV_KEY"},
      {19, "  #     value: ENV_VALUE"},
      {20, ""},
  };
  for (const auto& [n, text] : exact) EXPECT_EQ(lines[n - 1], text) << "line " << n;
  const std::vector<std::pair<std::size_t, std::string>> prefixes = {
      {3, "evonname: you-evon-name # "},
      {5, "image: you-app:1.0 # "},
      {7, "flavor: C1M1 # "},
      {9, "  # path: \"/health\" # "},
      {10, "  # timeout: 3 # "},
      {12, "  # "},
      {13, "env:  # "},
      {21, "log_file_paths: [] # OPTIONAL "},
  };
  for (const auto& [n, prefix] : prefixes) {
    EXPECT_EQ(lines[n - 1].substr(0, prefix.size()), prefix) << "line " << n;
    EXPECT_GT(lines[n - 1].size(), prefix.size()) << "line " << n << " lacks its comment";
  }
}

// What each input reads as, checked on the one field it is about.
TEST(ReadSpec, ReadingRules) {
  struct Case {
    std::string yaml;
    std::string verstr;
    std::string desc;
    uint64_t port;
  };
  const Case cases[] = {
      {"verstr: 2\n", "2", "", 0},
      {"verstr: 1.10\n", "1.10", "", 0},
      {"verstr: 0x1F\n", "0x1F", "", 0},
      {"desc: true\n", "", "true", 0},
      {"desc: yes\n", "", "yes", 0},
      {"desc: \"quoted # not a comment\"\n", "", "quoted # not a comment", 0},
      {"desc:\nverstr: v1\n", "v1", "", 0},
      {"desc: ~\n", "", "", 0},
      {"Verstr: v9\nDESC: x\n", "", "", 0},
      {"unknown: [1, 2]\nverstr: v1\n", "v1", "", 0},
      {"---\nverstr: v1\n---\nverstr: v2\n", "v1", "", 0},
      {"verstr: v1\n---\nthis: [is not read\n", "v1", "", 0},
      {"\xEF\xBB\xBFverstr: v1\n", "v1", "", 0},
      {"verstr: v1\r\nport: 80\r\n", "v1", "", 80},
      {"port: 0\n", "", "", 0},
      {"port: +443\n", "", "", 443},
      {"port: 18446744073709551615\n", "", "", 18446744073709551615u},
      {"port:\n", "", "", 0},
      {"", "", "", 0},
      {"---\n", "", "", 0},
      {"# only a comment\n", "", "", 0},
  };
  for (const Case& c : cases) {
    releasespec::buildArgs got = mustRead(c.yaml);
    EXPECT_EQ(got.Verstr, c.verstr) << c.yaml;
    EXPECT_EQ(got.Desc, c.desc) << c.yaml;
    EXPECT_EQ(got.Port, c.port) << c.yaml;
  }
}

TEST(ReadSpec, EmptyValuesOfStructuredFields) {
  releasespec::buildArgs got = mustRead("health_check:\nenv:\nlog_file_paths:\n");
  EXPECT_EQ(describe(got), describe(releasespec::buildArgs{}));

  got = mustRead("env: {}\nlog_file_paths: [a, 2, ~]\nhealth_check: {timeout: 5}\n");
  releasespec::buildArgs want;
  want.Env = releasespec::EnvMap{};
  want.LogFilePaths = {"a", "2", ""};
  want.HealthCk.Timeout = 5;
  EXPECT_EQ(describe(got), describe(want));

  got = mustRead("env:\n  global:\n  z0:\n    - key: K\n");
  want = releasespec::buildArgs{};
  want.Env = releasespec::EnvMap{{"global", {}}, {"z0", {{"K", ""}}}};
  EXPECT_EQ(describe(got), describe(want));
}

TEST(ReadSpec, MismatchesFailNamingTheLine) {
  struct Case {
    std::string yaml;
    std::string error;
  };
  const std::string head = "yaml: unmarshal errors:\n  ";
  const Case cases[] = {
      {"verstr: v1\nport: -3\n", head + "line 2: cannot unmarshal !!int `-3` into uint64"},
      {"port: abc\n", head + "line 1: cannot unmarshal !!str `abc` into uint64"},
      {"port: 3.5\n", head + "line 1: cannot unmarshal !!float `3.5` into uint64"},
      {"port: \"80\"\n", head + "line 1: cannot unmarshal !!str `80` into uint64"},
      {"port: true\n", head + "line 1: cannot unmarshal !!bool `true` into uint64"},
      {"port: [80]\n", head + "line 1: cannot unmarshal !!seq into uint64"},
      {"port: 18446744073709551616\n",
       head + "line 1: cannot unmarshal !!float `1844674...` into uint64"},
      {"health_check:\n  timeout: -1\n", head + "line 2: cannot unmarshal !!int `-1` into uint64"},
      {"verstr: [v1]\n", head + "line 1: cannot unmarshal !!seq into string"},
      {"image: {name: a}\n", head + "line 1: cannot unmarshal !!map into string"},
      {"health_check: /health\n",
       head + "line 1: cannot unmarshal !!str `/health` into commands.healthCheck"},
      {"log_file_paths: /var/log\n",
       head + "line 1: cannot unmarshal !!str `/var/log` into []string"},
      {"log_file_paths: [[a]]\n", head + "line 1: cannot unmarshal !!seq into string"},
      {"env: [a]\n", head + "line 1: cannot unmarshal !!seq into map[string][]api.EnvVariable"},
      {"env:\n  global: x\n", head + "line 2: cannot unmarshal !!str `x` into []api.EnvVariable"},
      {"env:\n  global:\n    - x\n",
       head + "line 3: cannot unmarshal !!str `x` into api.EnvVariable"},
      {"just text\n", head + "line 1: cannot unmarshal !!str `just text` into commands.buildArgs"},
      {"verstr: v1\nverstr: v2\n", head + "line 2: key \"verstr\" already set in map"},
      {"port: x\nverstr: [1]\n", head + "line 1: cannot unmarshal !!str `x` into uint64\n  line 2: "
                                        "cannot unmarshal !!seq into string"},
      {"verstr: v1\n  image: x\n", "yaml: line 2: mapping values are not allowed in this context"},
      // A construct left open is named where it opens, not where the file ends.
      {"desc: \"my first app\nimage: app:1.0\nflavor: C1M1\n",
       "yaml: line 1: while scanning a quoted scalar: found unexpected end of stream"},
      {"verstr: v1\ndesc: 'it is\n",
       "yaml: line 2: while scanning a quoted scalar: found unexpected end of stream"},
      {"log_file_paths: [/a, /b\nimage: x\n",
       "yaml: line 1: while parsing a flow sequence: did not find expected ',' or ']'"},
      {"health_check:\n\tpath: /h\n",
       "yaml: line 2: while scanning for the next token: found character that cannot start any "
       "token"},
      {"image: *nope\n", "yaml: line 1: unknown anchor 'nope' referenced"},
      // U+FFFE is no character at all.
      {"verstr: v1\nimage: \xEF\xBF\xBE\n", "yaml: line 2: control characters are not allowed"},
      {"verstr: v1\ndesc: \"a\x01\"\n", "yaml: line 2: control characters are not allowed"},
      {"verstr: v1\n\ndesc: \xC3\x28\n", "yaml: line 3: invalid UTF-8"},
  };
  for (const Case& c : cases) {
    Result<releasespec::buildArgs> r = releasespec::readSpec(c.yaml);
    EXPECT_EQ(r.err.text(), c.error) << c.yaml;
  }
}

TEST(ReadSpec, HostileDocumentsEndWithAnError) {
  // A few kilobytes that name one list of 200 variables from 2000 scopes:
  // 400000 variables to copy.
  std::string bomb = "vars: &v [";
  for (int i = 0; i < 200; ++i) bomb += std::string(i ? ", " : "") + "{key: k, value: v}";
  bomb += "]\nenv: {";
  for (int i = 0; i < 2000; ++i)
    bomb += std::string(i ? ", " : "") + "s" + std::to_string(i) + ": *v";
  bomb += "}\n";
  EXPECT_EQ(releasespec::readSpec(bomb).err.text(), "yaml: document contains excessive aliasing");

  // Anchors that refer to themselves make cyclic documents.
  EXPECT_EQ(releasespec::readSpec("env: &e {x: *e}\nlog_file_paths: &l [*l]\n").err.text(),
            "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!map into []api.EnvVariable\n"
            "  line 2: cannot unmarshal !!seq into string");

  std::string deep = "env: " + std::string(100000, '[');
  EXPECT_EQ(releasespec::readSpec(deep).err.text(),
            "yaml: line 1: the document is nested too deeply");

  std::string big(releasespec::maxSpecSize + 1, '#');
  EXPECT_EQ(releasespec::readSpec(big).err.text(),
            "yaml: the spec is 1048577 bytes, more than the 1048576 a spec may have");

  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919) & 0xFF));
  EXPECT_TRUE(releasespec::readSpec(garbage).err);
}

}  // namespace
}  // namespace klumo::releasespec
