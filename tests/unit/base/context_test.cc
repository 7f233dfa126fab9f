#include "base/context.h"

#include <gtest/gtest.h>

#include <thread>

namespace klumo {
namespace {

TEST(Context, CancelReachesChildrenNotParents) {
  auto parent = Context::WithCancel(Context::Background());
  auto child = Context::WithCancel(parent);
  EXPECT_FALSE(child->done());
  child->cancel();
  EXPECT_EQ(child->err().text(), "context canceled");
  EXPECT_FALSE(parent->done());
  auto sibling = Context::WithCancel(parent);
  parent->cancel();
  EXPECT_TRUE(sibling->done());
  EXPECT_FALSE(Context::Background()->done());
}

TEST(Context, DeadlineExpires) {
  auto c = Context::WithTimeout(Context::Background(), std::chrono::milliseconds(20));
  EXPECT_FALSE(c->done());
  ASSERT_TRUE(c->deadline());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_TRUE(c->done());
  EXPECT_EQ(c->err().text(), "context deadline exceeded");
  EXPECT_TRUE(c->err().as<ContextError>()->deadlineExceeded());
}

TEST(Context, ValuesAreFoundUpTheChain) {
  static const int key = 0;
  static const int other = 0;
  auto withValue = Context::WithValue(Context::Background(), &key, std::make_shared<const int>(42));
  auto below = Context::WithCancel(withValue);
  auto v = below->value(&key);
  ASSERT_TRUE(v);
  EXPECT_EQ(*static_cast<const int*>(v.get()), 42);
  EXPECT_EQ(below->value(&other), nullptr);
}

}  // namespace
}  // namespace klumo
