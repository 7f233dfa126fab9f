// Shows the Engine's JSON progress stream of a push or pull the way a
// terminal shows it: each layer id keeps one line that is redrawn in place
// (cursor up, erase, rewrite, cursor down), other messages are plain lines.
// It always writes terminal sequences, whatever the output is connected to.
// Given the terminal's width, layer lines are fitted to it, so that none
// wraps and tears the redraw; with no width they are shown whole. On a
// terminal the control characters of the Engine's texts are made visible;
// the display's own cursor sequences stay.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/byte_streams.h"
#include "base/error.h"
#include "docker/json_stream.h"
#include "http/body.h"

namespace klumo::docker {

// What the display knows of the output.
struct DisplayScreen {
  bool terminal = false;  // make the control characters of outside text visible
  size_t width = 0;       // the terminal's columns; 0 when unknown
};

class ProgressDisplay {
 public:
  explicit ProgressDisplay(Writer& out, DisplayScreen screen = {}) : out_(out), screen_(screen) {}

  // Shows the messages completed by `bytes`. Returns the error that ends the
  // display: an error message of the Engine, or a stream that is not JSON
  // messages. Once ended, later calls return the same error.
  Error feed(std::string_view bytes);
  // The stream has ended; an error when it stopped inside a message.
  Error finish();

 private:
  Error show(const std::string& message);
  std::string layerLine(const std::string& id, const std::string& status,
                        const std::string& progress) const;
  std::string shown(const std::string& outside) const;

  Writer& out_;
  DisplayScreen screen_;
  JsonObjectSplitter splitter_;
  // The line of each layer id, counted from the first progress line.
  std::map<std::string, size_t> lines_;
  Error ended_;
};

// Reads the progress stream `body` as it arrives and shows it on `out` until
// it ends, then closes it. Returns the error that ended the display: an
// error message in the stream, a broken stream, a cancelled context.
Error displayJSONMessagesStream(http::Body& body, Writer& out, DisplayScreen screen = {});

}  // namespace klumo::docker
