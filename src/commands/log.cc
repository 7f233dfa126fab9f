// log: search the logs of one release of an evon in one region.
#include <cstdint>
#include <memory>

#include "commands/errors.h"
#include "commands/examples.h"
#include "commands/session.h"
#include "commands/subcommands.h"

namespace klumo::commands {

namespace {

struct logArg {
  std::string region;
  std::uint64_t size = 100;
  // The search query as the controller takes it, all text; from and to are
  // typed as local time and rewritten to Unix milliseconds before sending.
  struct {
    std::string From;
    std::string To;
    std::string InstanceID;
    std::string Keyword;
    std::string Size;
    std::string Type;
  } search;
  std::string show;
};

Error logRun(Session&, const logArg&, cli::Command&, const Args&) { return notAvailableYet("log"); }

}  // namespace

std::unique_ptr<cli::Command> newLogCmd(Session& s) {
  auto a = std::make_shared<logArg>();
  auto cmd = newCommand(s, "log <evon> <release>", "Search evon's logs.",
                        [&s, a](cli::Command& c, const Args& args) { return logRun(s, *a, c, args); });
  cmd->example = alignedExample(s,
                                "klumoctl log <evon> <version> --region z0 --from 20161014032207\n"
                                "klumoctl log <evon> <version> --region z0 --keyword ERROR\n"
                                "klumoctl log <evon> <version> --region z0 --type stderr\n"
                                "klumoctl log <evon> <version> --region z0 --type 0\n"
                                "klumoctl log <evon> <version> --region z0 --show detail\n");
  cli::FlagSet& f = cmd->flags();
  f.addText(&a->search.From, "from", 0, "", "format: [<year><mont><day>hour><min>]. e.g. 201610170000");
  f.addText(&a->search.To, "to", 0, "", "format: [<year><mont><day>hour><min>]. e.g. 201610180000");
  f.addText(&a->search.InstanceID, "instance_id", 0, "", "");
  f.addText(&a->search.Keyword, "keyword", 'k', "", "e.g. ERROR");
  f.addText(&a->search.Type, "type", 0, "", "format: stdout|stderr|0");
  f.addUnsigned(&a->size, "size", 0, 100, "");
  f.addText(&a->region, "region", 'r', "", "");
  f.addText(&a->show, "show", 0, "simple", "simple|detail");
  return cmd;
}

}  // namespace klumo::commands
