#include "docker/image_name.h"

#include <gtest/gtest.h>

namespace klumo::docker {
namespace {

TEST(ImageName, ShortNameLookupNameAndId) {
  EXPECT_EQ(stripImageName("team/app:1.0"), "app:1.0");
  EXPECT_EQ(stripImageName("a/b/c"), "c");
  EXPECT_EQ(stripImageName("ubuntu"), "ubuntu");
  EXPECT_EQ(stripImageName("team/"), "");

  EXPECT_EQ(lookupName("ubuntu"), "ubuntu:latest");
  EXPECT_EQ(lookupName("ubuntu:14.04"), "ubuntu:14.04");
  // Any ":" counts, also a registry port.
  EXPECT_EQ(lookupName("127.0.0.1:5000/app"), "127.0.0.1:5000/app");

  EXPECT_TRUE(isImageId("0123456789ab"));
  EXPECT_TRUE(isImageId("zzzzzzzzzzzz"));
  EXPECT_FALSE(isImageId("0123456789a"));
  EXPECT_FALSE(isImageId("0123456789abc"));
  EXPECT_FALSE(isImageId("0123456789AB"));
  EXPECT_FALSE(isImageId("0123456789a-"));
}

TEST(ImageName, SplitReference) {
  struct Case {
    const char* in;
    const char* repository;
    const char* tag;
  } cases[] = {
      {"app", "app", ""},
      {"app:1.0", "app", "1.0"},
      {"127.0.0.1:5000/u1/app", "127.0.0.1:5000/u1/app", ""},
      {"127.0.0.1:5000/u1/app:v2", "127.0.0.1:5000/u1/app", "v2"},
      {"localhost:5000", "localhost", "5000"},
  };
  for (const Case& c : cases) {
    RepoTag rt = splitReference(c.in);
    EXPECT_EQ(rt.repository, c.repository) << c.in;
    EXPECT_EQ(rt.tag, c.tag) << c.in;
  }
}

TEST(ImageName, ReferenceGrammar) {
  const char* good[] = {
      "app",
      "app:1.0",
      "u1/app",
      "127.0.0.1:5000/u1/app:1.0",
      "registry.example-1.com/team/my_app__x.y-z:V_1.2-rc",
      "localhost/app",
      "a--b/c",
      "Registry.Example:443/app",
      "app:1/2",  // a registry "app" on port 1
  };
  for (const char* s : good) EXPECT_TRUE(isValidReference(s)) << s;

  std::string longName(256, 'a');
  std::string longTag = "app:" + std::string(129, 't');
  const char* bad[] = {
      "",
      "../../containers/x/kill?",
      "app/../../x",
      "app?x=1",
      "app#x",
      "app name",
      "App",               // upper case only in a registry domain
      "Registry.Example",  // a domain needs a path after it
      "u1//app",
      "u1/app/",
      "/app",
      "app:",
      "app:.1",
      "app:1+2",
      "app@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
      "app.",
      "-app",
      "a___b",
      "host:/app",
      "host:5x/app",
      "-host.com/app",
      "app\r\nX: y",
      "app%2fx",
  };
  for (const char* s : bad) EXPECT_FALSE(isValidReference(s)) << s;
  EXPECT_FALSE(isValidReference(longName));
  EXPECT_TRUE(isValidReference(std::string(255, 'a')));
  EXPECT_FALSE(isValidReference(longTag));
}

}  // namespace
}  // namespace klumo::docker
