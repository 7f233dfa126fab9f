#include "commands/access/access_change.h"

#include "shell/endpoints.h"
#include "shell/session.h"

namespace klumo::commands {

Error runAccessChange(Session& s, const std::vector<std::string>& args, AccessOperation op,
                      const std::string& verb) {
  auto rc = obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  if (Error err = isEvonAppAvailable(s, args)) return err;
  if (Error err = ((*rc.value.client).*op)(rc.value.ctx, args[0])) return rc.value.rpcFailure(err);
  s.logger.print(verb + " evon " + args[0] + " success\n");
  return Error();
}

}  // namespace klumo::commands
