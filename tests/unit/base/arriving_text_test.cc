#include "base/arriving_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

namespace klumo {
namespace {

// The receiver fills the text in pieces of `piece` bytes and stops after
// `upTo` of them; the reader follows with waitBeyond.
std::string readWhileArriving(const std::string& bytes, std::size_t piece, std::size_t upTo) {
  ArrivingText text(bytes.size());
  std::thread receiver([&] {
    for (std::size_t at = 0; at < upTo;) {
      const std::size_t n = std::min({piece, upTo - at, text.room()});
      std::memcpy(text.tail(), bytes.data() + at, n);
      text.commit(n);
      at += n;
    }
    text.finish();
  });
  std::string seen;
  for (std::size_t have = 0;;) {
    const std::size_t now = text.waitBeyond(have);
    if (now == have) break;
    seen.append(text.data() + have, now - have);
    have = now;
  }
  EXPECT_EQ(text.whole(), seen);
  receiver.join();
  return seen;
}

TEST(ArrivingText, TheReaderSeesEveryByteOnceInOrder) {
  std::string bytes;
  for (int i = 0; i < 50000; ++i) bytes += static_cast<char>('a' + i % 26);
  for (std::size_t piece : {1, 7, 4096, 50000}) {
    EXPECT_EQ(readWhileArriving(bytes, piece, bytes.size()), bytes) << piece;
  }
  // A transfer that fails part way: the reader gets what came, then the end.
  EXPECT_EQ(readWhileArriving(bytes, 1000, 12345), bytes.substr(0, 12345));
  EXPECT_EQ(readWhileArriving(bytes, 1000, 0), "");
}

}  // namespace
}  // namespace klumo
