#include "auth/seekable.h"

#include <gtest/gtest.h>

namespace klumo::auth {
namespace {

// A body that is not buffered and notes whether it was closed.
class Stream : public http::Body {
 public:
  explicit Stream(std::string s, bool* closed) : r_(std::move(s)), closed_(closed) {}
  Result<size_t> Read(char* buf, size_t n) override { return r_.Read(buf, n); }
  void Close() override { *closed_ = true; }

 private:
  Reader r_;
  bool* closed_;
};

TEST(Reader, ReadSeekAndBytes) {
  Reader r("hello");
  char buf[3];
  EXPECT_EQ(r.Read(buf, 0).value, 0u);  // an empty buffer reads nothing, no error
  EXPECT_EQ(r.Read(buf, 3).value, 3u);
  EXPECT_EQ(r.Bytes(), "lo");
  EXPECT_EQ(r.Len(), 2u);
  EXPECT_EQ(r.Read(buf, 3).value, 2u);
  auto end = r.Read(buf, 3);
  EXPECT_FALSE(end.err);
  EXPECT_EQ(end.value, 0u);

  struct SeekCase {
    int64_t offset;
    int whence;
    int64_t want;
    bool fails;
  } seeks[] = {{1, 0, 1, false},  {2, 1, 3, false}, {-1, 2, 4, false},
               {10, 0, 5, false}, {-6, 2, 0, true}, {0, 3, 0, true}};
  for (const auto& s : seeks) {
    auto got = r.Seek(s.offset, s.whence);
    if (s.fails) {
      EXPECT_EQ(got.err.text(), "invalid argument") << s.offset << "/" << s.whence;
    } else {
      EXPECT_EQ(got.value, s.want) << s.offset << "/" << s.whence;
    }
  }
  r.SeekToBegin();
  EXPECT_EQ(r.Bytes(), "hello");
}

TEST(New, BuffersOnceAndKeepsThePreviousClose) {
  bool closed = false;
  http::Request req;
  req.body = std::make_shared<Stream>("payload", &closed);
  req.contentLength = 7;
  auto s = New(req);
  ASSERT_FALSE(s.err);
  EXPECT_EQ(s.value->Bytes(), "payload");
  EXPECT_EQ(static_cast<http::Body*>(s.value), req.body.get());
  // Already buffered: used as it is.
  auto again = New(req);
  EXPECT_EQ(again.value, s.value);
  req.body->Close();
  EXPECT_TRUE(closed);
}

TEST(ReadAll, ByDeclaredLength) {
  http::Request none;
  EXPECT_EQ(New(none).err.text(), "no body");
  struct Case {
    std::string body;
    int64_t length;
    std::string want, err;
  } cases[] = {
      {"abc", 0, "", "no body"},       {"abcdef", 3, "abc", ""},
      {"ab", 3, "", "unexpected EOF"}, {"", 3, "", "EOF"},
      {"abc", -1, "abc", ""},          {"abc", MaxBodyLength + 1, "", "too large body"},
  };
  for (const auto& c : cases) {
    http::Request req;
    req.body = http::stringBody(c.body);
    req.contentLength = c.length;
    auto got = ReadAll(req);
    EXPECT_EQ(got.err.text(), c.err) << c.length;
    if (c.err.empty()) {
      EXPECT_EQ(got.value, c.want) << c.length;
    }
  }
}

TEST(ReadAll, TooLargeUndeclaredPutsEverythingBack) {
  bool closed = false;
  std::string big(static_cast<size_t>(MaxBodyLength) + 10, 'z');
  big[0] = 'a';
  big.back() = 'q';
  http::Request req;
  req.body = std::make_shared<Stream>(big, &closed);
  req.contentLength = -1;
  EXPECT_EQ(ReadAll(req).err.text(), "too large body");
  auto all = http::readAll(*req.body);
  EXPECT_TRUE(all.value == big);
  req.body->Close();
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace klumo::auth
