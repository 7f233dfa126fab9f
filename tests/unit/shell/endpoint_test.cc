#include "shell/endpoint.h"

#include <gtest/gtest.h>

namespace klumo::shell {
namespace {

TEST(Endpoints, BuiltInRecords) {
  shell::Endpoint local = shell::envLocal();
  EXPECT_EQ(local.LumoController, "http://127.0.0.1:3214");
  EXPECT_EQ(local.LumoHost, "127.0.0.1:3214");
  EXPECT_EQ(local.Indexd, "");
  shell::Endpoint prod = shell::envProd();
  EXPECT_EQ(prod.LumoController.rfind("https://", 0), 0u);
  EXPECT_EQ("https://" + prod.LumoHost, prod.LumoController + ":443");
  EXPECT_EQ(prod.Indexd, "");
}

TEST(Endpoints, DecodesHostsConfigFiles) {
  struct Case {
    std::string content;
    shell::Endpoint want;
    std::string err;
  };
  const Case cases[] = {
      {R"({"lumo-controller":"http://127.0.0.1:9"})", {"http://127.0.0.1:9", "", ""}, ""},
      {R"({"LUMO-Controller":"http://a","Lumo-Host":"a:80","INDEXD":"i","other":5})",
       {"http://a", "a:80", "i"},
       ""},
      {"{}", {}, ""},
      {R"({"lumo-controller":null})", {}, ""},
      {"null", {}, "json: cannot unmarshal null into value of type env"},
      {R"(["http://a"])", {}, "json: cannot unmarshal array into value of type env"},
      {R"({"lumo-controller":7})",
       {},
       "json: cannot unmarshal number 7 into field env.lumo-controller of type string"},
      {R"({"indexd":true})",
       {},
       "json: cannot unmarshal bool into field env.indexd of type string"},
      {"",
       {},
       "json: parse error at line 1, column 1: syntax error while parsing value - unexpected end "
       "of input; expected '[', '{', or a literal"},
      {R"({"lumo-controller":"x"} {})",
       {},
       "json: parse error at line 1, column 25: syntax error while parsing value - unexpected '{'; "
       "expected end of input"},
  };
  for (const Case& c : cases) {
    auto got = shell::decodeHostsConfig(c.content);
    EXPECT_EQ(got.err.text(), c.err) << c.content;
    if (c.err.empty()) {
      EXPECT_EQ(got.value.LumoController, c.want.LumoController) << c.content;
      EXPECT_EQ(got.value.LumoHost, c.want.LumoHost) << c.content;
      EXPECT_EQ(got.value.Indexd, c.want.Indexd) << c.content;
    }
  }
}

}  // namespace
}  // namespace klumo::shell
