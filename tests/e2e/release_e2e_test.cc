// A release's whole way through the built klumoctl and a lumod process:
// the default spec written, edited as a user would, built, and shown.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "klumoctl_user.h"
#include "signed_http.h"

namespace klumo::e2e {
namespace {

using testing::LumodProcess;

const std::string kAk = "AK-REL", kSk = "release-secret";

// A file that cannot be opened gives an empty string, not an error, so the caller has to check the
// text it gets.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The creation time as the views show it: the controller's own offset.
std::string shownTime(const std::string& rfc3339) {
  // The first 19 characters leave out any fraction and the offset, and index 10 is the T:
  // YYYY-MM-DDT03:04:05+08:00 becomes YYYY-MM-DD 03:04:05. Nothing is converted between time
  // zones, and the input must be a full timestamp.
  std::string t = rfc3339.substr(0, 19);
  t[10] = ' ';
  return t;
}

TEST(ReleaseEndToEnd, WriteEditBuildAndView) {
  LumodProcess lumod = LumodProcess::start({{{kAk, kSk}}, {}, 0});
  ASSERT_TRUE(lumod.ok()) << lumod.failure();
  KlumoctlUser user(lumod, "releaser");
  auto r = user.run({"login", kAk, kSk});
  ASSERT_EQ(r.status, 0) << r.err;
  r = user.run({"register", "app1"});
  ASSERT_EQ(r.status, 0) << r.err;

  std::string dir = lumod.scratchDir() + "/spec";
  std::filesystem::create_directories(dir);
  r = user.run({"release", "--mkconfig", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string spec = slurp(dir + "/lumo.yaml");
  // regex_replace returns its input unchanged when nothing matches, so an edit below could do
  // nothing unnoticed; for the image line this check shows it at once.
  ASSERT_NE(spec.find("\nimage: you-app:1.0 # "), std::string::npos) << spec;

  // The user names the evon and the image, describes the release, and
  // takes the health check and an environment variable out of comments.
  spec = std::regex_replace(spec, std::regex("evonname: you-evon-name"), "evonname: app1");
  // The remark after the # on this line survives, because just the matched part is replaced.
  spec = std::regex_replace(spec, std::regex("image: you-app:1.0"), "image: my-app:2.0");
  spec = std::regex_replace(spec, std::regex("desc:  #"), "desc: first cut #");
  spec = std::regex_replace(spec, std::regex("  # path: "), "  path: ");
  spec = std::regex_replace(spec, std::regex("  # timeout: "), "  timeout: ");
  // The three lines are matched as one block with their exact indentation, so the example variable
  // is replaced as a whole and ENV_KEY does not reach the release.
  spec = std::regex_replace(
      spec, std::regex("  # global:\n  #   - key: ENV_KEY\n  #     value: ENV_VALUE"),
      "  global:\n    - key: MODE\n      value: prod");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before klumoctl reads it.
  std::ofstream(dir + "/lumo.yaml") << spec;

  r = user.run({"release", "--config", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  // The YAML list is shown as compact JSON, and the same string is expected in the build summary
  // and in the release views.
  const std::string env = R"({"global":[{"key":"MODE","value":"prod"}]})";
  EXPECT_EQ(r.out, "Use the config file of " + dir +
                       "/lumo.yaml\n"
                       "Build success\n"
                       "Evon:      app1\n"
                       "           Version:      v1\n"
                       "           Image:        my-app:2.0\n"
                       "           Flavor:       C1M1\n"
                       "           Desc:         first cut\n"
                       "           Env:          " +
                       env +
                       "\n"
                       "You can also see the release via run `" +
                       LumodProcess::klumoctlPath() + " release app1 -d`\n");

  SignedHttp api(lumod.port(), kAk, kSk);
  // The creation time cannot be known beforehand, so the expected text takes it from the API.
  std::string ctime = shownTime(api.getJson("/v1/evons/app1/releases/v1/brief")["ctime"]);
  r = user.run({"release", "app1", "v1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string labels =
      "Version:                   v1\n"
      "Image:                     my-app:2.0\n"
      "Flavor:                    C1M1\n"
      "Desc:                      first cut\n"
      "Health Check Path:         /health\n"
      "Health Check Timeout:      3\n"
      "LogFilePaths:              []\n"
      "Ctime:                     " +
      ctime +
      "\n"
      "Env:                       " +
      env + "\n";
  EXPECT_EQ(r.out, labels + "\nAdd -d params to view verbose info\n");

  r = user.run({"release", "app1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each column is as wide as its longest cell plus six spaces: my-app:2.0 has 10 characters, so
  // the column takes 16 and the header Image is followed by 11 spaces.
  EXPECT_EQ(r.out,
            "Mode:      PRIVATE\n"
            "\n"
            "Releases:\n"
            "Version      Image           Flavor      Desc           Health Check Path      Health "
            "Check Timeout      "
            "LogFilePaths      Ctime                    Env\n"
            "v1           my-app:2.0      C1M1        first cut      /health                3      "
            "                   "
            "[]                " +
                ctime + "      " + env +
                "\n"
                "\n"
                "Add -d params to view verbose info\n");

  // This lumod gets no runtime flag, and the views below expect Actual 2 straight away, without
  // polling.
  r = user.run({"deploy", "app1", "v1", "--region", "z0", "--expect", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = user.run({"release", "app1", "v1", "-d"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, labels +
                       "\n"
                       "Deploys:\n"
                       "Region      Expect      Actual\n"
                       "z0          2           2\n");
  r = user.run({"release", "app1", "-d"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Rows here can belong to different releases, hence the Version column that the view of a single
  // release does without.
  EXPECT_NE(r.out.find("\nDeploys:\n"
                       "Version      Region      Expect      Actual\n"
                       "v1           z0          2           2\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace klumo::e2e
