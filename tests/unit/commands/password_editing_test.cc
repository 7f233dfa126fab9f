#include <gtest/gtest.h>

#include "commands/login/password_reader.h"

namespace klumo::commands {
namespace {

TEST(PasswordReader, EditsTheLineAsTyped) {
  struct Case {
    std::string typed;
    std::string answer;  // empty with err set: the read fails
    std::string err;
  };
  const Case cases[] = {
      {"secret\nnext line\n", "secret", ""},
      {"secret\r\n", "secret", ""},
      {std::string("sx\x7f"
                   "e\x08"
                   "c\0ret\n",
                   11),
       "scret", ""},
      {"\x7f\x7fok\n", "ok", ""},
      {"\n", "", ""},
      {"no line break", "", "end of input"},
      {"", "", "end of input"},
      {"ab\x03"
       "cd\n",
       "", "interrupted"},
      {std::string(512, 'a') + "\n", std::string(512, 'a'), ""},
      {std::string(513, 'a') + "\n", "", "maximum length exceeded"},
      // Every keystroke counts, also those that erase.
      {std::string(300, 'a') + std::string(213, '\x7f') + "\n", "", "maximum length exceeded"},
  };
  for (const Case& c : cases) {
    StringReader in(c.typed);
    StringWriter out;
    auto got = readPassword({&in, -1, false}, out);
    EXPECT_EQ(got.err.text(), c.err) << c.typed.size();
    EXPECT_EQ(got.value, c.answer) << c.typed.size();
    EXPECT_EQ(out.str(), "") << "no line break without a terminal";
  }
}

}  // namespace
}  // namespace klumo::commands
