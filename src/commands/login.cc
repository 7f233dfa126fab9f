// login: store the access key and secret key and check them with the
// controller.
#include <memory>

#include "api/api_client.h"
#include "commands/build_settings.h"
#include "commands/endpoints.h"
#include "commands/errors.h"
#include "commands/examples.h"
#include "commands/login_prompt.h"
#include "commands/session.h"
#include "commands/subcommands.h"
#include "store/digest_auth.h"
#include "text/render.h"
#include "xlog/xlog.h"

namespace klumo::commands {

namespace {

struct loginArgs {
  std::string username;  // --ak
  std::string password;  // --sk
};

void printIntroduction(Session& s) {
  s.logger.print("Login with your access key and secret key to proceed with evon.");
  s.logger.print("If you don't have the required credentials, navigate to " + settings::keysURL() +
                 " to create one.");
}

std::string trimmed(const std::string& v) { return std::string(text::trimSpace(v)); }

// The pair from the flags, two positional arguments or the prompts, by the
// first rule that applies. Flag values and answers are trimmed; positional
// keys are taken exactly as passed.
Result<shutil::digestAuthConf> settlePair(Session& s, const loginArgs& a, const Args& args) {
  const bool ak = !a.username.empty(), sk = !a.password.empty();
  if (ak && sk) return shutil::digestAuthConf{trimmed(a.username), trimmed(a.password)};
  if (!ak && !sk && args.size() == 2) return shutil::digestAuthConf{args[0], args[1]};
  shutil::digestAuthConf pair;
  if (ak) {
    pair.AccessKey = trimmed(a.username);
  } else {
    auto user = usrFromCommandline(s);
    if (!user.ok()) return user.err;
    pair.AccessKey = trimmed(user.value);
  }
  if (sk) {
    pair.SecretKey = trimmed(a.password);
  } else {
    auto pwd = pwdFromCommandline(s);
    if (!pwd.ok()) return pwd.err;
    pair.SecretKey = trimmed(pwd.value);
  }
  return pair;
}

Error runLoginCmd(Session& s, const loginArgs& a, const Args& args) {
  if (args.size() != 2 && a.username.empty() && a.password.empty()) printIntroduction(s);
  auto pair = settlePair(s, a, args);
  if (!pair.ok()) return pair.err;
  // Stored before the check: a refused pair stays until the next login or
  // logout.
  if (Error err = shutil::SaveDigestAuth(storeConfig(s.env), pair.value.AccessKey,
                                         pair.value.SecretKey, kStoreTool)) {
    return err;
  }
  auto rc = obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  auto regions = rc.value.client->ListRegions(rc.value.ctx);
  if (regions.err) {
    // Only an explicit refusal of the keys fails the login; an unreachable
    // or failing controller does not.
    Error failure = newRPCErrorWithReqid(regions.err, "");
    if (failure.as<rpcError>()->Err() == "unauthorized") {
      return newEvonCliError(kErrBadCredentials, "Invalid ak sk", rc.value.logger->ReqId());
    }
  }
  s.logger.print("login success");
  return Error();
}

Error loginRun(Session& s, const loginArgs& a, cli::Command&, const Args& args) {
  return runLoginCmd(s, a, args);
}

}  // namespace

std::unique_ptr<cli::Command> newLoginCmd(Session& s) {
  auto a = std::make_shared<loginArgs>();
  auto cmd = newCommand(s, "login", "Login your account. You must login before running other commands.",
                        [&s, a](cli::Command& c, const Args& args) { return loginRun(s, *a, c, args); });
  cmd->longText =
      "you can login with Access Key and Secret Key:\n"
      "    " + s.cmdName() + " -u <access key> -p <secret key>\n"
      "If you don't provide necessary credentials, a command-line prompt will show for you to "
      "enter your access key and secret key.\n"
      "    ";
  cmd->flags().addText(&a->username, "ak", 'u', "", "Your access key");
  cmd->flags().addText(&a->password, "sk", 'p', "", "Your secret key.");
  return cmd;
}

}  // namespace klumo::commands
