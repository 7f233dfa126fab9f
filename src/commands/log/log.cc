// log: search the logs of one release of an evon in one region.
#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "api/client.h"
#include "commands/log/humanize_time.h"
#include "commands/log/log_view.h"
#include "commands/table.h"
#include "shell/errors.h"
#include "shell/examples.h"
#include "shell/req_client.h"
#include "shell/session.h"

namespace klumo::commands {

namespace {

struct logArg {
  std::string region;
  std::uint64_t size = 100;
  // The search query as the controller takes it, all text; from and to are
  // typed as local time and rewritten to Unix milliseconds before sending.
  api::LogSearchArgs search;
  std::string show;
};

// A typed time of the window as the controller takes it: Unix milliseconds
// in decimal. Empty stays empty.
Error toMillis(std::string& value) {
  if (value.empty()) return Error();
  Result<int64_t> ms = humanizeTime(value);
  if (!ms.ok()) return ms.err;
  value = std::to_string(ms.value);
  return Error();
}

Error logRun(shell::Session& s, const logArg& a, cli::Command&, const shell::Args& args) {
  Result<shell::ReqClient> rc = shell::obtainReqClient(s);
  if (!rc.ok()) return rc.err;
  if (Error err = shell::isEvonAppAvailable(s, args)) return err;
  if (args.size() == 1) {
    return shell::newEvonCliError(
        shell::kErrUsage, "Missing version number, please provide a version number like `v1`");
  }
  if (a.region.empty()) {
    return shell::newEvonCliError(
        shell::kErrUsage,
        fmt::format("Missing `--region <region>`, run `{} region` to find one.", s.cmdName()));
  }
  api::LogSearchArgs search = a.search;
  search.Size = std::to_string(a.size);
  if (Error err = toMillis(search.From)) return err;
  if (Error err = toMillis(search.To)) return err;
  const shell::ReqClient& c = rc.value;
  // The listing is made while the answer arrives; an unknown form is still
  // only reported once the search has answered (its simple listing is
  // dropped).
  const std::optional<LogForm> form = logFormOf(a.show);
  LogTextBuilder listing(form.value_or(LogForm::Simple));
  Result<api::FoundLogs> found =
      c.client->GetLogsSearch(c.ctx, args[0], args[1], a.region, search, &listing);
  if (!found.ok()) return c.rpcFailure(found.err);
  if (!form)
    return shell::newEvonCliError(shell::kErrUsage, fmt::format("Invalid show: {}.", a.show));
  std::move(listing).write([&s](std::string_view piece) { s.logger.print(piece); });
  return Error();
}

}  // namespace

std::unique_ptr<cli::Command> newLogCmd(shell::Session& s) {
  auto a = std::make_shared<logArg>();
  auto cmd = shell::newCommand(
      s, "log <evon> <release>", "Search evon's logs.",
      [&s, a](cli::Command& c, const shell::Args& args) { return logRun(s, *a, c, args); });
  cmd->example =
      shell::alignedExample(s,
                            "klumoctl log <evon> <version> --region z0 --from 20161014032207\n"
                            "klumoctl log <evon> <version> --region z0 --keyword ERROR\n"
                            "klumoctl log <evon> <version> --region z0 --type stderr\n"
                            "klumoctl log <evon> <version> --region z0 --type 0\n"
                            "klumoctl log <evon> <version> --region z0 --show detail\n");
  cli::FlagSet& f = cmd->flags();
  f.addText(&a->search.From, "from", 0, "",
            "format: [<year><mont><day>hour><min>]. e.g. 201610170000");
  f.addText(&a->search.To, "to", 0, "", "format: [<year><mont><day>hour><min>]. e.g. 201610180000");
  f.addText(&a->search.InstanceID, "instance_id", 0, "", "");
  f.addText(&a->search.Keyword, "keyword", 'k', "", "e.g. ERROR");
  f.addText(&a->search.Type, "type", 0, "", "format: stdout|stderr|0")
      .setValues({"stdout", "stderr", "0"});
  f.addUnsigned(&a->size, "size", 0, 100, "");
  f.addText(&a->region, "region", 'r', "", "");
  f.addText(&a->show, "show", 0, "simple", "simple|detail").setValues(logFormNames());
  return cmd;
}

}  // namespace klumo::commands
