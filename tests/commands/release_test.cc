// The release command in-process: writing the default spec, building a
// release from a spec, and the views of an evon's releases.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/account_fixture.h"
#include "os/files.h"
#include "releasespec/release_spec.h"

namespace klumo::testing {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that line endings are compared as they were written. A file that cannot
// be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test starts logged in and with an empty spec folder of its own. Tests put a lumo.yaml there
// when they need one, then compare the output with paths built from the same folder.
class ReleaseTest : public AccountTest {
 protected:
  void SetUp() override {
    // Credentials come first because the release jobs refuse to run without them, as
    // EveryJobNeedsStoredCredentials checks.
    loginAs("ak", "sk");
    // The commands print the folder with its symlinks resolved. The temporary home may itself lie
    // behind a symlink, so it is made canonical here; otherwise the expected paths would differ
    // from the printed ones.
    dir = (fs::canonical(home.path()) / "spec").string();
    fs::create_directory(dir);
  }
  // Replaces what the file held before. Binary mode keeps the bytes exact, and the temporary
  // stream is closed at the end of the statement, so the content is on disk before a command runs.
  void putSpec(const std::string& content) {
    std::ofstream(dir + "/lumo.yaml", std::ios::binary) << content;
  }
  // The spec file's path as the commands print it: joined by the system's
  // separator.
  std::string shown() const { return os::joinPath(dir, "lumo.yaml"); }
  // The text --mkconfig prints around the default spec. Nothing is put between the dashes and the
  // spec, so line breaks there have to come from defaultSpec itself. A failed write expects the
  // same text, because it is printed first.
  std::string mkconfigFrame() const {
    return "write default spec to " + shown() + "\n\n-----content-----" +
           std::string(releasespec::defaultSpec) + "----------\n";
  }
  std::string dir;
};

// ---- --mkconfig -----------------------------------------------------------

TEST_F(ReleaseTest, MkconfigPrintsAndWritesTheDefaultSpec) {
  CliResult r = run({"release", "--mkconfig", dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, mkconfigFrame());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readFile(dir + "/lumo.yaml"), releasespec::defaultSpec);
  // Writing the default spec is purely local: the controller must not see a request.
  EXPECT_TRUE(fake.received().empty());
  if (!KLUMO_TEST_POSIX) return;  // no permission bits
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/lumo.yaml").c_str(), &st), 0);
  // The mask removes the file type from st_mode and leaves the permission bits, which must allow
  // reading and writing to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ReleaseTest, MkconfigOverwritesAndLeavesLumoYmlAlone) {
  // Both spellings of the file name exist beforehand. Only lumo.yaml may be replaced; lumo.yml has
  // to keep its content.
  putSpec("verstr: mine\n");
  std::ofstream(dir + "/lumo.yml", std::ios::binary) << "verstr: other\n";
  // The short flag, a path through a symlink (where one can be made without
  // privileges), and --config ignored.
  std::string through = dir;
  if (KLUMO_TEST_POSIX) {
    fs::create_directory_symlink(dir, home.path() + "/link");
    through = home.path() + "/link";
  }
  // --mkconfig wins over everything else on the line: the config folder, -d and the evon name have
  // no effect. The output must name the real folder even though the path given was the link.
  CliResult r = run({"release", "-i", through, "-c", dir, "-d", "app1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, mkconfigFrame());
  EXPECT_EQ(readFile(dir + "/lumo.yaml"), releasespec::defaultSpec);
  EXPECT_EQ(readFile(dir + "/lumo.yml"), "verstr: other\n");
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(ReleaseTest, MkconfigFailures) {
  // The folder is entered before anything is printed, so a path that does not exist leaves
  // standard output empty.
  CliResult r = run({"release", "--mkconfig", dir + "/none"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(withoutDatePrefix(r.err), "chdir " + dir + "/none: no such file or directory\n");

  // The file has to exist here, or the error would be the missing path again and not "not a
  // directory".
  putSpec("x");
  r = run({"release", "--mkconfig", dir + "/lumo.yaml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err), "chdir " + dir + "/lumo.yaml: not a directory\n");

  // A spec file that cannot be written fails after the content was shown.
  fs::remove(dir + "/lumo.yaml");
  // A folder in the file's place makes the open fail for every user, while permission bits would
  // not stop a test run as root. The error names only lumo.yaml, since the command is already
  // inside the folder.
  fs::create_directory(dir + "/lumo.yaml");
  r = run({"release", "--mkconfig", dir});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, mkconfigFrame());
  EXPECT_EQ(withoutDatePrefix(r.err), "open lumo.yaml: is a directory\n");
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(ReleaseTest, EveryJobNeedsStoredCredentials) {
  // Takes away what SetUp stored, so that all three jobs start without a login.
  fs::remove(credFile());
  // The first element spells out its type so that the loop can deduce the list; the other two are
  // converted to it. They stand for writing a spec, building from one and viewing.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"release", "--mkconfig", dir},
        {"release", "--config", dir},
        {"release", "app1"}}) {
    CliResult r = run(args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.out, "") << args[1];
    EXPECT_EQ(withoutDatePrefix(r.err), "Please login with access key/secret key first.\n")
        << args[1];
  }
  // The login check comes before the work, so even the local --mkconfig has written nothing.
  EXPECT_FALSE(fs::exists(dir + "/lumo.yaml"));
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(ReleaseTest, EmptyFolderFlagsMeanTheViews) {
  for (const char* flag : {"--mkconfig", "--config"}) {
    CliResult r = run({"release", flag, ""});
    EXPECT_EQ(r.status, 0) << flag;
    // A missing evon name is answered with a hint and the command's help on standard output, and
    // it does not count as a failure.
    EXPECT_EQ(r.out, "Missing evon name, run `klumoctl list` to find one.\n\n" + helpOf("release"))
        << flag;
    EXPECT_EQ(r.err, "") << flag;
  }
}

// ---- --config -------------------------------------------------------------

TEST_F(ReleaseTest, BuildsTheDefaultSpec) {
  putSpec(std::string(releasespec::defaultSpec));
  fake.expect("POST", "/v1/evons/you-evon-name/releases").reply(200);
  // Words after the flags are ignored; the evon name comes from the spec and goes into the request
  // path.
  CliResult r = run({"release", "--config", dir, "ignored", "words"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The reply is given no body, so the summary must be made from the spec that was sent.
  EXPECT_EQ(r.out,
            "Use the config file of " + shown() +
                "\n"
                "Build success\n"
                "Evon:      you-evon-name\n"
                "           Version:      v1\n"
                "           Image:        you-app:1.0\n"
                "           Flavor:       C1M1\n"
                "           Desc:         \n"
                "           Env:          \n"
                "You can also see the release via run `klumoctl release you-evon-name -d`\n");
  EXPECT_EQ(r.err, "");
  auto got = fake.received();
  ASSERT_EQ(got.size(), 1u);
  // The evon name is in the path and not in the body. Of the fields the spec does not set, desc,
  // env and log_file_paths are left out, while mount_path, port and health_check are sent with
  // empty or zero values.
  EXPECT_EQ(got[0].body,
            R"({"verstr":"v1","image":"you-app:1.0","flavor":"C1M1","mount_path":"","port":0,)"
            R"("health_check":{"path":"","timeout":0}})");
}

TEST_F(ReleaseTest, BuildSendsEveryFieldButTheNetwork) {
  // Several values here are easy to get wrong. The unquoted 1.10 must stay the text "1.10" and not
  // become the number 1.1, and the env value 2 must become the string "2". The unknown key colour
  // is skipped, network is read but not sent, and z0 stands before global to show that the output
  // is sorted.
  putSpec(
      "evonname: app1\n"
      "verstr: 1.10\n"
      "desc: first <one>\n"
      "image: app:2\n"
      "flavor: C2M4\n"
      "network: bridge\n"
      "port: 8080\n"
      "mount_path: /data\n"
      "colour: blue\n"
      "health_check:\n"
      "  path: /health\n"
      "  timeout: 3\n"
      "env:\n"
      "  z0:\n"
      "    - key: B\n"
      "      value: 2\n"
      "  global:\n"
      "    - key: A\n"
      "      value: one\n"
      "log_file_paths: [/var/log/a, /var/log/b]\n");
  fake.expect("POST", "/v1/evons/app1/releases").reply(200);
  CliResult r = run({"release", "-c", dir});
  EXPECT_EQ(r.status, 0) << r.err;
  // The summary shows desc as written, with its angle brackets. The env is printed as compact JSON
  // with global before z0, the reverse of their order in the spec.
  EXPECT_EQ(r.out, "Use the config file of " + shown() +
                       "\n"
                       "Build success\n"
                       "Evon:      app1\n"
                       "           Version:      1.10\n"
                       "           Image:        app:2\n"
                       "           Flavor:       C2M4\n"
                       "           Desc:         first <one>\n"
                       "           Env:          "
                       R"({"global":[{"key":"A","value":"one"}],"z0":[{"key":"B","value":"2"}]})"
                       "\n"
                       "You can also see the release via run `klumoctl release app1 -d`\n");
  auto got = fake.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body,
            R"({"verstr":"1.10","desc":"first \u003cone\u003e","image":"app:2","flavor":"C2M4",)"
            R"("mount_path":"/data","port":8080,"health_check":{"path":"/health","timeout":3},)"
            R"("env":{"global":[{"key":"A","value":"one"}],"z0":[{"key":"B","value":"2"}]},)"
            R"("log_file_paths":["/var/log/a","/var/log/b"]})");
}

TEST_F(ReleaseTest, BuildWithoutASpecFileShowsHowToMakeOne) {
  // A lumo.yml does not stand in for lumo.yaml, so the build finds no spec.
  std::ofstream(dir + "/lumo.yml") << "verstr: v1\n";
  CliResult r = run({"release", "--config", dir});
  EXPECT_EQ(r.status, 0);
  // The path is announced before the file is looked for, so this line comes even when the spec is
  // missing. The outcome is a hint with help and status 0, not an error.
  EXPECT_EQ(r.out,
            "Use the config file of " + shown() +
                "\n"
                "Missing lumo.yaml, run `klumoctl release --mkconfig <path>` to generate one.\n\n" +
                helpOf("release"));
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(ReleaseTest, BuildFailuresSendNothing) {
  struct Case {
    std::string spec;  // empty: the path given is the spec file itself
    std::string error;
    std::string out;
  };
  const std::string used = "Use the config file of " + shown() + "\n";
  const Case cases[] = {
      {"", "chdir " + dir + "/lumo.yaml: not a directory\n", ""},
      {"evonname: app1\nport: -3\n",
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!int `-3` into uint64\n", used},
      {"evonname: app1\nverstr: [v1]\n",
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!seq into string\n", used},
      {"evonname: app1\n  verstr: v1\n",
       "yaml: line 2: mapping values are not allowed in this context\n", used},
      {"evonname: app1\nverstr: v1\nverstr: v2\n",
       "yaml: unmarshal errors:\n  line 3: key \"verstr\" already set in map\n", used},
      {std::string("evonname: \xff\n"), "yaml: line 1: invalid UTF-8\n", used},
  };
  for (const Case& c : cases) {
    // The first case still needs a file on disk, because its path must end at something that
    // exists but is no folder.
    putSpec(c.spec.empty() ? "x" : c.spec);
    CliResult r = run({"release", "--config", c.spec.empty() ? dir + "/lumo.yaml" : dir});
    EXPECT_EQ(r.status, 1) << c.spec;
    // Output tells how far the run came: the spec cases print the path first and then fail on the
    // content, while the folder case fails before printing anything.
    EXPECT_EQ(r.out, c.out) << c.spec;
    EXPECT_EQ(withoutDatePrefix(r.err), c.error) << c.spec;
  }
  // Twice the limit gives the 2097152 bytes in the message, against 1048576 allowed. The content
  // is nothing but # signs, a plain YAML comment, so the size alone is the reason for the refusal.
  putSpec(std::string(2 * releasespec::maxSpecSize, '#'));
  CliResult r = run({"release", "--config", dir});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err),
            "read lumo.yaml: the file has 2097152 bytes, more than the 1048576 a spec may have\n");
  // Checked once after all cases: a spec that fails to load must not reach the controller in any
  // of them.
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(ReleaseTest, BuildRefusedByTheController) {
  putSpec("verstr: v1\n");  // no evon name: the controller decides
  // Without an evon name the path has two slashes in a row. The client sends it like that and
  // reports the controller's answer.
  fake.expect("POST", "/v1/evons//releases")
      .reply(404, R"({"error":"NotFound","desc":"Resource is not found."})");
  CliResult r = run({"release", "--config", dir});
  EXPECT_EQ(r.status, 1);
  // The request was refused, so the path line stands alone, without "Build success" and the
  // summary.
  EXPECT_EQ(r.out, "Use the config file of " + shown() + "\n");
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Error NotFound: Resource is not found. (Request ID: " + reqId() + ")\n");
}

// ---- views ------------------------------------------------------------------

constexpr const char* kReleaseV1 =
    R"({"verstr":"v1","image":"you-app:1.0","flavor":"C1M1","network":"n1",)"
    R"("health_check":{"path":"/health","timeout":3},"env":{"global":[{"key":"A","value":"1"}]},)"
    R"("log_file_paths":["/var/log/app"],"ctime":"2018-03-01T10:20:30+08:00")";
// Like kReleaseV1, this leaves its JSON object open. A test either closes it with a brace or first
// appends an instances list, so the same release serves the brief and the detailed replies.
constexpr const char* kReleaseV2 =
    R"({"verstr":"v2","desc":"second","image":"you-app:2.0","flavor":"C2M4",)"
    R"("health_check":{"path":"","timeout":0},"log_file_paths":["/a","/b"],"ctime":"2019-12-31T23:59:59Z")";
// A complete object with nothing but a version. It shows what absent fields look like in the
// views: timeout 0, an empty list as [] and the time 0001-01-01 00:00:00.
constexpr const char* kReleaseBare = R"({"verstr":"v3"})";

// Each column is as wide as its longest cell plus six spaces. Image is 17 wide, for example,
// because you-app:1.0 has 11 characters. A longer value in the releases above would shift this
// header and all the rows.
const std::string kTableHeader =
    "Version      Image            Flavor      Desc        Health Check Path      Health Check "
    "Timeout     "
    " LogFilePaths        Ctime                    Env\n";

// Times keep the clock reading of their own offset: 10:20:30+08:00 is shown as 10:20:30 and not
// converted to UTC. Lists are joined by spaces inside brackets. A row without env still ends in
// spaces, since the Ctime column before it is padded.
const std::string kTableRows =
    "v1           you-app:1.0      C1M1                    /health                3                "
    "        "
    " [/var/log/app]      2018-03-01 10:20:30      {\"global\":[{\"key\":\"A\",\"value\":\"1\"}]}\n"
    "v2           you-app:2.0      C2M4        second                             0                "
    "        "
    " [/a /b]             2019-12-31 23:59:59      \n"
    "v3                                                                           0                "
    "        "
    " []                  0001-01-01 00:00:00      \n";

TEST_F(ReleaseTest, EvonViewListsReleases) {
  // The brief reply is put together from the three releases. The first two need their closing
  // brace added, the bare one does not.
  fake.expect("GET", "/v1/evons/app1/info/brief")
      .reply(200, std::string(R"({"mode":"private","releases":[)") + kReleaseV1 + "}," +
                      kReleaseV2 + "}," + kReleaseBare + "]}");
  CliResult r = run({"release", "app1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Mode:      private\n"
            "\n"
            "Releases:\n" +
                kTableHeader + kTableRows +
                "\n"
                "Add -d params to view verbose info\n");
}

TEST_F(ReleaseTest, EvonViewWithoutReleases) {
  fake.expect("GET", "/v1/evons/app1/info/brief").reply(200, R"({"mode":"public","releases":[]})");
  CliResult r = run({"release", "app1"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With no rows the header sets the widths alone, so each title is followed by just six spaces.
  // The table is still printed, not left out.
  EXPECT_EQ(r.out,
            "Mode:      public\n"
            "\n"
            "Releases:\n"
            "Version      Image      Flavor      Desc      Health Check Path      Health Check "
            "Timeout      "
            "LogFilePaths      Ctime      Env\n"
            "\n"
            "Add -d params to view verbose info\n");
}

TEST_F(ReleaseTest, EvonViewWithDeploys) {
  // With -d the detailed path is asked for, and its region parameter is sent without a value.
  fake.expect("GET", "/v1/evons/app1/info/detail?region=")
      .reply(200, std::string(R"({"mode":"private","releases":[)") + kReleaseV1 +
                      R"(,"instances":[{"region":"z0","expect":2,"actual":2,"unhealthy":0},)"
                      R"({"region":"z1","expect":1,"actual":0}]},)" +
                      kReleaseV2 + R"(,"instances":[{"region":"z0","expect":3,"actual":1}]},)" +
                      kReleaseBare + "]}");
  CliResult r = run({"release", "app1", "-d"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The deploys table has one row for each instance and repeats the version, so v1 appears twice.
  // v3 has no instances and gets no row. The unhealthy count is accepted but not shown, and the
  // closing hint about -d is gone because -d was given.
  EXPECT_EQ(r.out,
            "Mode:      private\n"
            "\n"
            "Releases:\n" +
                kTableHeader + kTableRows +
                "\n"
                "Deploys:\n"
                "Version      Region      Expect      Actual\n"
                "v1           z0          2           2\n"
                "v1           z1          1           0\n"
                "v2           z0          3           1\n");
}

// The same values as the v1 row of the table, set out one to a line. They line up six spaces after
// the longest label, "Health Check Timeout:".
const std::string kReleaseLabels =
    "Version:                   v1\n"
    "Image:                     you-app:1.0\n"
    "Flavor:                    C1M1\n"
    "Desc:                      \n"
    "Health Check Path:         /health\n"
    "Health Check Timeout:      3\n"
    "LogFilePaths:              [/var/log/app]\n"
    "Ctime:                     2018-03-01 10:20:30\n"
    "Env:                       {\"global\":[{\"key\":\"A\",\"value\":\"1\"}]}\n";

TEST_F(ReleaseTest, ReleaseView) {
  fake.expect("GET", "/v1/evons/app1/releases/v1/brief").reply(200, std::string(kReleaseV1) + "}");
  // A second word selects a single release and changes the request path; the third is ignored.
  CliResult r = run({"release", "app1", "v1", "third"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kReleaseLabels + "\nAdd -d params to view verbose info\n");
}

TEST_F(ReleaseTest, ReleaseViewWithDeploys) {
  fake.expect("GET", "/v1/evons/app1/releases/v1/detail")
      .reply(
          200,
          std::string(kReleaseV1) +
              R"(,"instances":[{"region":"z0","expect":2,"actual":2},{"region":"z1","expect":1,"actual":0}]})");
  // The request is for v2 but the reply calls itself v3. The view must show v3, which proves that
  // the version comes from the reply and not from the command line.
  fake.expect("GET", "/v1/evons/app1/releases/v2/detail").reply(200, std::string(kReleaseBare));
  // Here the flag stands before the names, in the evon view after them; both orders must work.
  CliResult r = run({"release", "-d", "app1", "v1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kReleaseLabels +
                       "\n"
                       "Deploys:\n"
                       "Region      Expect      Actual\n"
                       "z0          2           2\n"
                       "z1          1           0\n");

  r = run({"release", "-d", "app1", "v2"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A release without instances still gets the deploys heading and its column titles, just with no
  // rows under them.
  EXPECT_EQ(r.out,
            "Version:                   v3\n"
            "Image:                     \n"
            "Flavor:                    \n"
            "Desc:                      \n"
            "Health Check Path:         \n"
            "Health Check Timeout:      0\n"
            "LogFilePaths:              []\n"
            "Ctime:                     0001-01-01 00:00:00\n"
            "Env:                       \n"
            "\n"
            "Deploys:\n"
            "Region      Expect      Actual\n");
}

TEST_F(ReleaseTest, ViewsPrintNothingWhenRefused) {
  fake.expect("GET", "/v1/evons/app1/info/brief")
      .reply(404, R"({"error":"NotFound","desc":"no evon"})");
  // This refusal has no desc, yet the message expected below ends in the login advice, so the
  // client supplies that text itself for an unauthorized reply.
  fake.expect("GET", "/v1/evons/app1/releases/v9/detail").reply(401, R"({"error":"unauthorized"})");
  CliResult r = run({"release", "app1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The number picks the request whose id is expected: 0 for the first view, 1 for the second, in
  // the order they were sent.
  EXPECT_EQ(withoutDatePrefix(r.err), "Error NotFound: no evon (Request ID: " + reqId(0) + ")\n");
  r = run({"release", "app1", "v9", "-d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(withoutDatePrefix(r.err),
            "Error unauthorized: Please login with access key/secret key first. (Request ID: " +
                reqId(1) + ")\n");
}

TEST_F(ReleaseTest, ViewsNeedAnEvonName) {
  // A flag alone does not name an evon, so the command answers with the hint and help. No
  // controller reply is queued because none should be needed.
  CliResult r = run({"release", "-d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Missing evon name, run `klumoctl list` to find one.\n\n" + helpOf("release"));
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace klumo::testing
