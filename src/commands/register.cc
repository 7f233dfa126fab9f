// register: create an evon.
#include <memory>

#include "api/client.h"
#include "commands/table.h"
#include "os/text_case.h"
#include "shell/errors.h"
#include "shell/req_client.h"
#include "shell/session.h"
#include "text/utf8.h"

namespace klumo::commands {

namespace {

// The mode in upper case, letter by letter through the Unicode case
// mappings (mode names are not only ASCII words). Bytes that are not UTF-8
// stay as they are.
std::string upperCased(std::string_view mode) {
  std::string out;
  out.reserve(mode.size());
  while (!mode.empty()) {
    text::DecodedRune d = text::decodeRune(mode);
    if (text::invalidAt(d)) {
      out += mode[0];
    } else if (d.rune < 0x80) {
      char32_t r = d.rune >= 'a' && d.rune <= 'z' ? d.rune - ('a' - 'A') : d.rune;
      text::appendRune(out, r);
    } else {
      text::appendRune(out, os::toUpperRune(d.rune));
    }
    mode.remove_prefix(d.width);
  }
  return out;
}

struct registerArg {
  std::string mode;
  std::string desc;
};

Error registerRun(shell::Session& s, const registerArg& a, cli::Command&, const shell::Args& args) {
  // The name is checked before the login, so a usage error shows either way.
  if (args.empty()) return shell::newEvonCliError(shell::kErrUsage, "Missing evon name.");
  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  const shell::ReqClient& c = rc.value;
  const std::string& name = args[0];
  s.logger.print("Registering evon " + name + "...\n");
  // Any mode is sent; the controller decides which ones it accepts.
  std::string mode = upperCased(a.mode);
  if (Error err = c.client->CreateEvon(c.ctx, {name, mode, a.desc})) {
    return c.rpcFailure(err);
  }
  s.logger.println({"Evon name:\t", name});
  s.logger.println({"Access mode:\t", mode});
  s.logger.println({"Description:\t", a.desc});
  s.logger.print("");
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newRegisterCmd(shell::Session& s) {
  auto a = std::make_shared<registerArg>();
  auto cmd = shell::newCommand(
      s, "register <evon>", "Register an evon.",
      [&s, a](cli::Command& c, const shell::Args& args) { return registerRun(s, *a, c, args); });
  cmd->suggestFor = {"reg"};
  cmd->flags().addText(&a->mode, "mode", 'm', "private", "evon mode: private|public|protected.");
  cmd->flags().addText(&a->desc, "description", 'd', "", "Description of this evon.");
  return cmd;
}

}  // namespace klumo::commands
