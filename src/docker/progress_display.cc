#include "docker/progress_display.h"

#include <nlohmann/json.hpp>

#include "text/visible_controls.h"

namespace klumo::docker {

namespace {

using nlohmann::json;

// One message of the stream; members of the wrong type make it unreadable.
struct Message {
  std::string status, id, progress, stream, error;
  bool hasProgress = false;  // "progressDetail" was sent, or a progress text
  bool hasError = false;
  bool auxOnly = false;
};

bool readText(const json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool parseMessage(const std::string& text, Message& m) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  if (!readText(j, "status", m.status) || !readText(j, "id", m.id) ||
      !readText(j, "progress", m.progress) || !readText(j, "stream", m.stream) ||
      !readText(j, "error", m.error)) {
    return false;
  }
  m.hasError = !m.error.empty();
  if (auto d = j.find("errorDetail"); d != j.end() && d->is_object()) {
    std::string detail;
    if (!readText(*d, "message", detail)) return false;
    if (!detail.empty()) {
      m.error = detail;
      m.hasError = true;
    }
  }
  auto pd = j.find("progressDetail");
  m.hasProgress = (pd != j.end() && pd->is_object()) || !m.progress.empty();
  m.auxOnly = j.contains("aux") && m.status.empty() && m.id.empty() && m.stream.empty();
  return true;
}

// Narrower terminals get the Engine's progress without its bar, as the
// Engine's own client shows it: "[==>   ] 1.2MB/3.4MB" becomes " 1.2MB/3.4MB".
constexpr size_t kBarMinWidth = 110;

std::string withoutBar(const std::string& progress) {
  if (progress.empty() || progress[0] != '[') return progress;
  auto end = progress.find("] ");
  if (end != std::string::npos) return progress.substr(end + 2);
  return progress.back() == ']' ? std::string() : progress;
}

// The first `columns` characters of a UTF-8 text, never splitting one.
std::string cutToColumns(const std::string& text, size_t columns) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && seen++ == columns) return text.substr(0, i);
  }
  return text;
}

}  // namespace

Error displayJSONMessagesStream(http::Body& body, Writer& out, DisplayScreen screen) {
  ProgressDisplay display(out, screen);
  char buf[16 * 1024];
  Error err;
  while (true) {
    Result<size_t> n = body.Read(buf, sizeof buf);
    if (n.err) {
      err = n.err;
      break;
    }
    if (n.value == 0) {
      err = display.finish();
      break;
    }
    if ((err = display.feed(std::string_view(buf, n.value)))) break;
  }
  body.Close();
  return err;
}

Error ProgressDisplay::feed(std::string_view bytes) {
  if (ended_) return ended_;
  bool bad = false;
  for (const std::string& message : splitter_.feed(bytes, bad)) {
    if (Error err = show(message)) {
      ended_ = err;
      return ended_;
    }
  }
  if (bad) ended_ = newError("invalid progress message from the Docker daemon");
  return ended_;
}

Error ProgressDisplay::finish() {
  if (!ended_ && splitter_.partial()) ended_ = newError("unexpected EOF");
  return ended_;
}

std::string ProgressDisplay::layerLine(const std::string& id, const std::string& status,
                                       const std::string& progress) const {
  const size_t width = screen_.width;
  if (width == 0) return shown(id + ": " + status + ' ' + progress);
  std::string line =
      shown(id + ": " + status + ' ' + (width < kBarMinWidth ? withoutBar(progress) : progress));
  // The last column stays free: some consoles wrap as soon as it is written.
  return cutToColumns(line, width - 1);
}

std::string ProgressDisplay::shown(const std::string& outside) const {
  return screen_.terminal ? text::visibleControls(outside) : outside;
}

Error ProgressDisplay::show(const std::string& text) {
  Message m;
  if (!parseMessage(text, m)) return newError("invalid progress message from the Docker daemon");
  if (m.hasError) return newError(m.error);
  if (m.auxOnly) return Error();  // results meant for programs, not for people

  // One write per message, as a terminal is best redrawn.
  std::string shownText;
  if (!m.id.empty() && m.hasProgress) {
    auto [it, added] = lines_.try_emplace(m.id, lines_.size());
    if (added) shownText += '\n';  // room for the new layer's line
    std::string up = std::to_string(lines_.size() - it->second);
    shownText +=
        "\x1b[" + up + "A\x1b[2K\r" + layerLine(m.id, m.status, m.progress) + "\r\x1b[" + up + 'B';
  } else {
    // A plain line ends the block of layer lines: later progress starts a
    // new block below it instead of moving the cursor over it.
    lines_.clear();
    if (!m.id.empty()) shownText += shown(m.id) + ": ";
    if (!m.stream.empty()) {
      shownText += shown(m.stream);
    } else {
      shownText += shown(m.status) + '\n';
    }
  }
  out_.write(shownText);
  return Error();
}

}  // namespace klumo::docker
