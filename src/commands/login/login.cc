// login: store the access key and secret key and check them with the
// controller.
#include <memory>

#include "api/client.h"
#include "commands/login/login_prompt.h"
#include "commands/table.h"
#include "shell/build_settings.h"
#include "shell/errors.h"
#include "shell/examples.h"
#include "shell/req_client.h"
#include "shell/session.h"
#include "store/digest_auth.h"
#include "store/property.h"
#include "text/utf8.h"
#include "xlog/xlog.h"

namespace klumo::commands {

namespace {

struct loginArgs {
  std::string username;  // --ak
  std::string password;  // --sk
};

void printIntroduction(shell::Session& s) {
  s.logger.print("Login with your access key and secret key to proceed with evon.");
  s.logger.print("If you don't have the required credentials, navigate to " +
                 shell::settings::keysURL() + " to create one.");
}

// Unicode white space: keys are often pasted from a web page (a no-break
// space) or typed with an input method (an ideographic space).
bool isWhiteSpace(char32_t r) {
  return (r >= 0x09 && r <= 0x0D) || r == 0x20 || r == 0x85 || r == 0xA0 || r == 0x1680 ||
         (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F ||
         r == 0x3000;
}

std::string trimmed(const std::string& v) {
  std::string_view s = v;
  while (!s.empty()) {
    text::DecodedRune d = text::decodeRune(s);
    if (text::invalidAt(d) || !isWhiteSpace(d.rune)) break;
    s.remove_prefix(d.width);
  }
  // From the end: step back over continuation bytes to the start of the
  // last rune.
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    text::DecodedRune d = text::decodeRune(s.substr(start));
    if (text::invalidAt(d) || d.width != s.size() - start || !isWhiteSpace(d.rune)) break;
    s.remove_suffix(d.width);
  }
  return std::string(s);
}

// The pair from the flags, two positional arguments or the prompts, by the
// first rule that applies. Flag values and answers are trimmed; positional
// keys are taken exactly as passed.
Result<store::digestAuthConf> settlePair(shell::Session& s, const loginArgs& a,
                                         const shell::Args& args) {
  const bool ak = !a.username.empty(), sk = !a.password.empty();
  if (ak && sk) return store::digestAuthConf{trimmed(a.username), trimmed(a.password)};
  if (!ak && !sk && args.size() == 2) return store::digestAuthConf{args[0], args[1]};
  store::digestAuthConf pair;
  if (ak) {
    pair.AccessKey = trimmed(a.username);
  } else {
    Result<std::string> user = usrFromCommandline(s);
    if (!user.ok()) return user.err;
    pair.AccessKey = trimmed(user.value);
  }
  if (sk) {
    pair.SecretKey = trimmed(a.password);
  } else {
    Result<std::string> pwd = pwdFromCommandline(s);
    if (!pwd.ok()) return pwd.err;
    pair.SecretKey = trimmed(pwd.value);
  }
  return pair;
}

Error runLoginCmd(shell::Session& s, const loginArgs& a, const shell::Args& args) {
  if (args.size() != 2 && a.username.empty() && a.password.empty()) printIntroduction(s);
  Result<store::digestAuthConf> pair = settlePair(s, a, args);
  if (!pair.ok()) return pair.err;
  // Stored before the check, so that an unreachable controller still logs
  // in; a refusal puts the previous file back.
  const store::StoreConfig store = shell::storeConfig(s.env);
  const store::PropertyBackup previous =
      store::BackupProperty(store, shell::kStoreTool, store::kDigestAuthProperty);
  if (Error err = store::SaveDigestAuth(store, pair.value.AccessKey, pair.value.SecretKey,
                                        shell::kStoreTool)) {
    return err;
  }
  Result<shell::ReqClient> rc = shell::obtainReqClient(s, shell::CredentialSource::StoreOnly);
  if (!rc.ok()) return rc.err;
  const shell::ReqClient& c = rc.value;
  Result<std::vector<api::Region>> regions = c.client->ListRegions(c.ctx);
  if (!regions.ok()) {
    // Only an explicit refusal of the keys fails the login; an unreachable
    // or failing controller does not.
    Error failure = shell::newRPCErrorWithReqid(regions.err, "");
    if (failure.as<shell::rpcError>()->Err() == "unauthorized") {
      // The refusal is the news; a failure to undo the save changes nothing
      // the user can act on.
      store::RestoreProperty(store, shell::kStoreTool, store::kDigestAuthProperty, previous);
      return shell::newEvonCliError(shell::kErrBadCredentials, "Invalid ak sk", c.logger->ReqId());
    }
  }
  s.logger.print("login success");
  return Error();
}

Error loginRun(shell::Session& s, const loginArgs& a, cli::Command&, const shell::Args& args) {
  return runLoginCmd(s, a, args);
}

}  // namespace

std::unique_ptr<cli::Command> newLoginCmd(shell::Session& s) {
  auto a = std::make_shared<loginArgs>();
  auto cmd = shell::newCommand(
      s, "login", "Login your account. You must login before running other commands.",
      [&s, a](cli::Command& c, const shell::Args& args) { return loginRun(s, *a, c, args); });
  cmd->longText =
      "you can login with Access Key and Secret Key:\n"
      "    " +
      s.cmdName() +
      " -u <access key> -p <secret key>\n"
      "If you don't provide necessary credentials, a command-line prompt will show for you to "
      "enter your access key and secret key.\n"
      "    ";
  cmd->flags().addText(&a->username, "ak", 'u', "", "Your access key");
  cmd->flags().addText(&a->password, "sk", 'p', "", "Your secret key.");
  return cmd;
}

}  // namespace klumo::commands
