#include "base/error.h"

#include <gtest/gtest.h>

namespace klumo {
namespace {

class CodeError : public TextError {
 public:
  CodeError(int c, std::string text) : TextError(std::move(text)), code(c) {}
  int code;
};

TEST(Error, EmptyMeansSuccess) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.text(), "");
  EXPECT_EQ(none.as<TextError>(), nullptr);
  EXPECT_FALSE(wrapf("x: ", none));
}

TEST(Error, KindsAreFoundThroughWrapping) {
  Error inner = makeError<CodeError>(7, "boom");
  Error outer = wrapf("reading: ", inner);
  EXPECT_EQ(outer.text(), "reading: boom");
  ASSERT_NE(outer.as<CodeError>(), nullptr);
  EXPECT_EQ(outer.as<CodeError>()->code, 7);
  EXPECT_FALSE(newError("plain").is<CodeError>());
}

TEST(Result, CarriesValueAndError) {
  Result<int> r(5, newError("late"));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.value, 5);
  Result<int> good = 3;
  EXPECT_TRUE(good.ok());
}

}  // namespace
}  // namespace klumo
