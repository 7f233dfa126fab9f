/*
 * Writes log messages as single lines to stderr or to a replacement sink, with one mutex guarding
 * both the sink and the output.
 */
#include "lumod/runtime/runtime_log.h"

#include <iostream>
#include <mutex>

#include "text/visible_controls.h"

namespace lumod::runtime {
namespace {

std::mutex mu;
std::function<void(const std::string&)> sink;

}  // namespace

void logLine(const std::string& line) { logLine("runtime", line); }

void logLine(const std::string& topic, const std::string& line) {
  std::string shown = klumo::text::visibleControls(line);
  std::string one;
  one.reserve(shown.size());
  // A line break becomes ^J and a tab a space, so "a\nb" is logged as "a^Jb".
  for (char ch : shown) {
    if (ch == '\n') {
      one += "^J";
    } else if (ch == '\t') {
      one += ' ';
    } else {
      one += ch;
    }
  }
  std::lock_guard<std::mutex> lock(mu);
  // The sink runs with mu held, so it must not call logLine or setLogSink itself.
  if (sink) {
    sink(one);
  } else {
    std::cerr << "lumod: " + topic + ": " + one + "\n" << std::flush;
  }
}

void setLogSink(std::function<void(const std::string&)> s) {
  std::lock_guard<std::mutex> lock(mu);
  sink = std::move(s);
}

}  // namespace lumod::runtime
