#include "commands/access/access_change.h"

#include "shell/req_client.h"
#include "shell/session.h"

namespace klumo::commands {

Error runAccessChange(shell::Session& s, const std::vector<std::string>& args, AccessOperation op,
                      const std::string& verb) {
  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  const shell::ReqClient& c = rc.value;
  if (Error err = shell::isEvonAppAvailable(s, args)) return err;
  if (Error err = ((*c.client).*op)(c.ctx, args[0])) return c.rpcFailure(err);
  s.logger.print(verb + " evon " + args[0] + " success\n");
  return Error();
}

}  // namespace klumo::commands
