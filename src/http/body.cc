#include "http/body.h"

#include <algorithm>
#include <cstring>

namespace klumo::http {

namespace {

class StringBody : public Body {
 public:
  explicit StringBody(std::string bytes) : bytes_(std::move(bytes)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min(n, bytes_.size() - off_);
    std::memcpy(buf, bytes_.data() + off_, k);
    off_ += k;
    return k;
  }

 private:
  std::string bytes_;
  size_t off_ = 0;
};

}  // namespace

std::shared_ptr<Body> stringBody(std::string bytes) {
  return std::make_shared<StringBody>(std::move(bytes));
}

Error bodyTooLarge(size_t limit) {
  return newError("http: body larger than " + std::to_string(limit) + " bytes");
}

Result<size_t> LimitedBody::Read(char* buf, size_t n) {
  auto r = next(buf, n);
  if (r.err && !err_) err_ = r.err;
  return r;
}

Result<size_t> LimitedBody::next(char* buf, size_t n) {
  if (err_) return err_;
  if (n == 0) return size_t{0};
  if (seen_ >= limit_) {
    // One more byte tells whether the body is longer than the limit.
    char probe;
    auto r = body_.Read(&probe, 1);
    if (r.err) return r.err;
    if (r.value == 0) return size_t{0};
    return bodyTooLarge(limit_);
  }
  auto r = body_.Read(buf, std::min(n, limit_ - seen_));
  if (r.err) return r.err;
  seen_ += r.value;
  return r.value;
}

Result<std::string> readAll(Body& body) { return readAll(body, -1); }

Result<std::string> readAll(Body& body, int64_t expected, size_t limit) {
  constexpr int64_t kMaxReserve = int64_t{256} << 20;
  std::string out;
  if (expected > 0) {
    out.reserve(static_cast<size_t>(std::min(expected, kMaxReserve)));
    if (out.capacity() > limit) out.shrink_to_fit();
  }
  char buf[32 * 1024];
  for (;;) {
    auto r = body.Read(buf, sizeof buf);
    if (r.err) return {std::move(out), r.err};
    if (r.value == 0) return out;
    if (r.value > limit - out.size()) {
      return {std::move(out), bodyTooLarge(limit)};
    }
    out.append(buf, r.value);
  }
}

void drainAndClose(Body& body, size_t limit) {
  char buf[32 * 1024];
  for (size_t seen = 0; seen < limit;) {
    auto r = body.Read(buf, std::min(sizeof buf, limit - seen));
    if (r.err || r.value == 0) break;
    seen += r.value;
  }
  body.Close();
}

}  // namespace klumo::http
