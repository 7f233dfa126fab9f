#include "auth/seekable.h"

#include <cstring>

namespace klumo::auth {

const Error ErrNoBody = newError("no body");
const Error ErrTooLargeBody = newError("too large body");

namespace {

// The bytes already taken from a body, then the rest of it.
class PrefixedBody : public http::Body {
 public:
  PrefixedBody(std::string prefix, std::shared_ptr<http::Body> rest)
      : prefix_(std::move(prefix)), rest_(std::move(rest)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (off_ < prefix_.size()) {
      size_t k = std::min(n, prefix_.size() - off_);
      std::memcpy(buf, prefix_.data() + off_, k);
      off_ += k;
      return k;
    }
    return rest_->Read(buf, n);
  }
  void Close() override { rest_->Close(); }

 private:
  std::string prefix_;
  size_t off_ = 0;
  std::shared_ptr<http::Body> rest_;
};

// Reads until `want` bytes are in `out` or the body ends. The buffer grows
// with what arrives, so a small body of undeclared length stays small.
Error readUpTo(http::Body& body, std::string& out, size_t want) {
  constexpr size_t kChunk = 64 * 1024;
  while (out.size() < want) {
    size_t got = out.size();
    out.resize(got + std::min(kChunk, want - got));
    auto r = body.Read(out.data() + got, out.size() - got);
    out.resize(got + (r.err ? 0 : r.value));
    if (r.err) return r.err;
    if (r.value == 0) break;
  }
  return Error();
}

}  // namespace

Reader::Reader(std::shared_ptr<const std::string> bytes, std::shared_ptr<http::Body> previous)
    : bytes_(std::move(bytes)), previous_(std::move(previous)) {}

size_t Reader::Len() const { return off_ >= bytes_->size() ? 0 : bytes_->size() - off_; }

std::string_view Reader::Bytes() const {
  return std::string_view(*bytes_).substr(bytes_->size() - Len());
}

Result<size_t> Reader::Read(char* buf, size_t n) {
  size_t k = std::min(n, Len());
  std::memcpy(buf, bytes_->data() + off_, k);
  off_ += k;
  return k;
}

Result<int64_t> Reader::Seek(int64_t offset, int whence) {
  int64_t base;
  switch (whence) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(off_); break;
    case 2: base = static_cast<int64_t>(bytes_->size()); break;
    default: return newError("invalid argument");
  }
  int64_t pos = base + offset;
  if (pos < 0) return newError("invalid argument");
  pos = std::min(pos, static_cast<int64_t>(bytes_->size()));
  off_ = static_cast<size_t>(pos);
  return pos;
}

void Reader::Close() {
  if (previous_) previous_->Close();
}

Result<std::string> ReadAll(http::Request& req) {
  if (!req.body) return ErrNoBody;
  int64_t len = req.contentLength;
  if (len > MaxBodyLength) return ErrTooLargeBody;
  if (len == 0) return ErrNoBody;
  std::string out;
  if (len > 0) {
    out.reserve(static_cast<size_t>(len));
    if (Error e = readUpTo(*req.body, out, static_cast<size_t>(len))) return e;
    if (out.size() < static_cast<size_t>(len))
      return newError(out.empty() ? "EOF" : "unexpected EOF");
    return out;
  }
  if (Error e = readUpTo(*req.body, out, static_cast<size_t>(MaxBodyLength) + 1)) return e;
  if (out.size() <= static_cast<size_t>(MaxBodyLength)) return out;
  req.body = std::make_shared<PrefixedBody>(std::move(out), req.body);
  return ErrTooLargeBody;
}

Result<Seekabler*> New(http::Request& req) {
  if (!req.body) return ErrNoBody;
  if (auto* s = dynamic_cast<Seekabler*>(req.body.get())) return s;
  auto bytes = ReadAll(req);
  if (bytes.err) return bytes.err;
  auto reader = std::make_shared<Reader>(
      std::make_shared<const std::string>(std::move(bytes.value)), req.body);
  req.body = reader;
  return static_cast<Seekabler*>(reader.get());
}

}  // namespace klumo::auth
