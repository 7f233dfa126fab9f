// The byte streams a command reads and writes: the program's standard
// input, output and error, or strings in the tests. They are not the
// standard library's streams on purpose: the first std::ostream or
// std::istream of a process builds the classic locale with all its facets,
// which touches half a megabyte of libstdc++ that no command's bytes need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace klumo {

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of bytes before returning. A failed write is dropped, as the
  // standard streams drop it: the command's outcome is not the output's.
  virtual void write(std::string_view bytes) = 0;
};

class Reader {
 public:
  virtual ~Reader() = default;
  // The next byte (0 to 255), or -1 at the end of the input or on an error.
  virtual int get() = 0;
};

// What is written, kept.
class StringWriter final : public Writer {
 public:
  void write(std::string_view bytes) override { text_.append(bytes); }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

// The bytes of a string, then the end.
class StringReader final : public Reader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  int get() override {
    if (next_ == text_.size()) return -1;
    return static_cast<unsigned char>(text_[next_++]);
  }

 private:
  std::string text_;
  size_t next_ = 0;
};

}  // namespace klumo
