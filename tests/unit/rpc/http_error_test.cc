#include "rpc/http_error.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace klumo::rpc {
namespace {

TEST(HTTPError, NotFoundAnswersOnlyItsPredicateAndPrintsQuoted) {
  HTTPError e(404, "NotFound", "Resource is not found.");
  EXPECT_TRUE(e.IsNotFound());
  EXPECT_FALSE(e.IsInvalidArgs());
  EXPECT_FALSE(e.IsUnauthorized());
  EXPECT_FALSE(e.IsForbidden());
  EXPECT_FALSE(e.IsConflict());
  EXPECT_FALSE(e.IsInternalError());
  EXPECT_EQ(e.Error(), R"(Err: "NotFound" Desc: "Resource is not found." Code: 404)");
  EXPECT_EQ(e.text(), e.Error());
}

TEST(HTTPError, PredicatesCompareTheWordExactlyAndIgnoreTheCode) {
  EXPECT_FALSE(HTTPError(404, "notfound", "").IsNotFound());
  EXPECT_TRUE(HTTPError(200, "Conflict", "").IsConflict());
}

TEST(HTTPError, QuotesEscapes) {
  HTTPError e(400, "a\"b", "line\nbreak\\");
  EXPECT_EQ(e.Error(), R"(Err: "a\"b" Desc: "line\nbreak\\" Code: 400)");
}

TEST(HTTPError, ExtraIsACopyAndEmptyWhenAbsent) {
  HTTPError plain(404, "NotFound", "x");
  auto m = plain.Extra();
  EXPECT_TRUE(m.empty());
  m["k"] = 1;
  EXPECT_TRUE(plain.Extra().empty());
  EXPECT_FALSE(plain.HasExtra());

  HTTPError withExtra(409, "Conflict", "c", {{"b", "two"}, {"a", 1}});
  auto got = withExtra.Extra();
  got.erase("a");
  EXPECT_EQ(withExtra.Extra().size(), 2u);
  EXPECT_EQ(withExtra.Error(), R"(Err: "Conflict" Desc: "c" Code: 409 Extra: map[a:1 b:two])");
}

TEST(HTTPError, ExtraValuesPrint) {
  struct Case {
    nlohmann::json v;
    std::string want;
  } cases[] = {
      {nullptr, "<nil>"},
      {true, "true"},
      {1.5, "1.5"},
      {1e6, "1e+06"},
      {123456.0, "123456"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {nlohmann::json::array({1, "x", nullptr}), "[1 x <nil>]"},
      {nlohmann::json::object({{"z", 1}, {"a", nlohmann::json::array()}}), "map[a:[] z:1]"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatValue(c.v), c.want) << c.v.dump();
}

TEST(HTTPError, StandardErrors) {
  struct Case {
    const HTTPError& e;
    int code;
    const char* err;
    const char* desc;
  } cases[] = {
      {ErrInvalidArgs, 400, "InvalidArgs", "Args in request is invalid."},
      {ErrUnauthorized, 401, "Unauthorized", "Authentication is invalid."},
      {ErrForbidden, 403, "Forbidden", "Has no access permission."},
      {ErrNotFound, 404, "NotFound", "Resource is not found."},
      {ErrConflict, 409, "Conflict", "Conflict is found."},
      {ErrInternalError, 500, "InternalError", "Internal error."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e.Code(), c.code);
    EXPECT_EQ(c.e.Err(), c.err);
    EXPECT_EQ(c.e.Desc(), c.desc);
    EXPECT_FALSE(c.e.HasExtra());
  }
  EXPECT_TRUE(ErrNotFound.IsNotFound());
  EXPECT_TRUE(ErrInternalError.IsInternalError());
  Error made = NewHTTPError(403, "Forbidden", "no");
  ASSERT_NE(made.as<HTTPError>(), nullptr);
  EXPECT_TRUE(made.as<HTTPError>()->IsForbidden());
}

}  // namespace
}  // namespace klumo::rpc
