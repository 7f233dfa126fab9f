// The request-scoped logger: one per command, it holds the request id that
// every controller request of the command carries in X-Reqid, and the
// X-Log trail the controller's answers add. Messages go to the leveled
// logger with the request id in front.
#pragma once

#include <fmt/format.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/context.h"
#include "base/source_location.h"
#include "xlog/log.h"

namespace klumo::xlog {

using HeaderMap = std::map<std::string, std::vector<std::string>>;

// A format string together with the position of the call that gave it, so
// that log lines name the caller's source file and line.
template <class... Args>
struct FormatAt {
  template <class S>
  consteval FormatAt(const S& s, SourceLocation w = SourceLocation::current()) : fmt(s), where(w) {}
  fmt::format_string<Args...> fmt;
  SourceLocation where;
};

class Logger {
 public:
  explicit Logger(std::string reqId);

  const std::string& ReqId() const { return reqId_; }
  HeaderMap& Header() { return h_; }
  const HeaderMap& Header() const { return h_; }

  // Appends to the X-Log trail, in order.
  void Xput(const std::vector<std::string>& logs);
  std::vector<std::string> Xget() const;

  template <class... A>
  void Debugf(FormatAt<std::type_identity_t<A>...> f, A&&... a) const {
    output(log::Ldebug, f.where, fmt::format(f.fmt, std::forward<A>(a)...));
  }
  template <class... A>
  void Infof(FormatAt<std::type_identity_t<A>...> f, A&&... a) const {
    output(log::Linfo, f.where, fmt::format(f.fmt, std::forward<A>(a)...));
  }
  template <class... A>
  void Warnf(FormatAt<std::type_identity_t<A>...> f, A&&... a) const {
    output(log::Lwarn, f.where, fmt::format(f.fmt, std::forward<A>(a)...));
  }
  template <class... A>
  void Errorf(FormatAt<std::type_identity_t<A>...> f, A&&... a) const {
    output(log::Lerror, f.where, fmt::format(f.fmt, std::forward<A>(a)...));
  }

 private:
  void output(int level, const SourceLocation& where, const std::string& text) const;

  HeaderMap h_;
  std::string reqId_;
};

// A logger with a freshly generated request id.
std::shared_ptr<Logger> NewDummy();

// A child of `ctx` carrying `logger`.
Ctx NewContext(const Ctx& ctx, std::shared_ptr<Logger> logger);

// The logger `ctx` carries, or a new one from NewDummy(); never null.
std::shared_ptr<Logger> FromContextSafe(const Ctx& ctx);

// Sets the threshold of the leveled logger.
void SetOutputLevel(int level);

}  // namespace klumo::xlog
