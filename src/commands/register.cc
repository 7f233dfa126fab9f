// register: create an evon.
#include <cctype>
#include <memory>

#include "api/api_client.h"
#include "commands/endpoints.h"
#include "commands/errors.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

struct registerArg {
  std::string mode;
  std::string desc;
};

Error registerRun(Session& s, const registerArg& a, cli::Command&, const Args& args) {
  // The name is checked before the login, so a usage error shows either way.
  if (args.empty()) return newEvonCliError(kErrUsage, "Missing evon name.");
  auto rc = obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  const std::string& name = args[0];
  s.logger.print("Registering evon " + name + "...\n");
  // Any mode is sent; the controller decides which ones it accepts.
  std::string mode = a.mode;
  for (char& c : mode) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (Error err = rc.value.client->CreateEvon(rc.value.ctx, {name, mode, a.desc})) {
    return rc.value.rpcFailure(err);
  }
  s.logger.println({"Evon name:\t", name});
  s.logger.println({"Access mode:\t", mode});
  s.logger.println({"Description:\t", a.desc});
  s.logger.print("");
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newRegisterCmd(Session& s) {
  auto a = std::make_shared<registerArg>();
  auto cmd = newCommand(s, "register <evon>", "Register an evon.",
                        [&s, a](cli::Command& c, const Args& args) {
                          return registerRun(s, *a, c, args);
                        });
  cmd->suggestFor = {"reg"};
  cmd->flags().addText(&a->mode, "mode", 'm', "private", "evon mode: private|public|protected.");
  cmd->flags().addText(&a->desc, "description", 'd', "", "Description of this evon.");
  return cmd;
}

}  // namespace klumo::commands
