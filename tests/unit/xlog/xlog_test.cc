#include "xlog/xlog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "xlog/reqid.h"

namespace klumo::xlog {
namespace {

TEST(ReqId, IdsOfOneProcessDifferAndSharePrefix) {
  auto a = NewDummy(), b = NewDummy();
  ASSERT_EQ(a->ReqId().size(), 16u);
  ASSERT_EQ(b->ReqId().size(), 16u);
  EXPECT_NE(a->ReqId(), b->ReqId());
  EXPECT_EQ(a->ReqId().substr(0, 5), b->ReqId().substr(0, 5));
  EXPECT_TRUE(std::regex_match(a->ReqId(), std::regex("[A-Za-z0-9_-]{16}"))) << a->ReqId();
}

TEST(ReqId, LayoutIsPidThenNanosLittleEndian) {
  // Decode the id by hand and compare its parts with what made it.
  auto before = std::chrono::system_clock::now();
  std::string id = defaultGenReqId();
  auto after = std::chrono::system_clock::now();
  const std::string alpha = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < id.size(); i += 4) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = (v << 6) | static_cast<uint32_t>(alpha.find(id[i + k]));
    bytes.push_back(static_cast<unsigned char>(v >> 16));
    bytes.push_back(static_cast<unsigned char>(v >> 8));
    bytes.push_back(static_cast<unsigned char>(v));
  }
  ASSERT_EQ(bytes.size(), 12u);
  uint32_t pid = 0;
  for (int i = 3; i >= 0; --i) pid = (pid << 8) | bytes[i];
  EXPECT_EQ(pid, static_cast<uint32_t>(::getpid()));
  uint64_t nanos = 0;
  for (int i = 11; i >= 4; --i) nanos = (nanos << 8) | bytes[i];
  auto ns = [](auto t) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
  };
  EXPECT_GE(nanos, ns(before));
  EXPECT_LE(nanos, ns(after));
}

TEST(Logger, NewLoggerHoldsOnlyItsIdAndCollectsTheTrail) {
  Logger l("abc");
  EXPECT_EQ(l.Header(), (HeaderMap{{"X-Reqid", {"abc"}}}));
  EXPECT_TRUE(l.Xget().empty());
  l.Xput({"a", "b"});
  l.Xput({"c"});
  EXPECT_EQ(l.Xget(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Context, CarriesTheLoggerOrMakesFreshOnes) {
  auto bg = Context::Background();
  auto a = FromContextSafe(bg), b = FromContextSafe(bg);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->ReqId(), b->ReqId());
  EXPECT_NE(FromContextSafe(nullptr), nullptr);

  auto mine = std::make_shared<Logger>("mine");
  auto ctx = NewContext(bg, mine);
  EXPECT_EQ(FromContextSafe(ctx), mine);
  // A derived context still finds it.
  EXPECT_EQ(FromContextSafe(Context::WithCancel(ctx)), mine);
}

}  // namespace
}  // namespace klumo::xlog
