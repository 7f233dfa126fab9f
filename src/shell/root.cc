#include "shell/root.h"

#include "shell/build_settings.h"
#include "shell/errors.h"
#include "shell/session.h"

namespace klumo::shell {

std::string command_type(const std::string& name) {
  if (name == "login" || name == "logout") return "Login";
  if (name == "list" || name == "push" || name == "image" || name == "deploy" ||
      name == "release" || name == "register") {
    return "Essential";
  }
  return "Other";
}

void printVersion(const Session& s) {
  std::string line = "Kelto lumo command-line tool, version:  " + settings::version() + "\n";
  s.env.out.stream->write(line);
}

std::unique_ptr<cli::Command> newRootCmd(Session& s, std::span<const NewCommandFunc> commands) {
  auto root = std::make_unique<cli::Command>();
  root->use = s.cmdName() + " <command>";
  root->shortText = "Kelto lumo command-line tool.";
  root->longText =
      "To create, deploy and maintain your Kelto evon with ease. With this tool, you can:\n"
      "    * Register/unregister an evon;\n"
      "    * Build and deploy an evon;\n"
      "    * List existing evons;\n";
  root->run = wrapError(s, [&s](cli::Command& cmd, const std::vector<std::string>&) {
    if (s.root.showVersion) {
      printVersion(s);
      return Error();
    }
    return cmd.printHelp();
  });

  for (NewCommandFunc make : commands) root->add(make(s));

  root->groups = {{"Login", "Essential", "Other"}, command_type};
  root->footer = "Kelto lumo command-line tool, version: " + settings::version();
  root->out = s.env.out.stream;
  root->err = s.env.err.stream;
  root->flags().addSwitch(&s.root.showVersion, "version", 'v', false, "Show version of this tool.");
  root->persistentFlags()
      .addSwitch(&s.root.local, "local", 0, false, "Connect to local backend.")
      .setHidden();
  root->persistentFlags()
      .addText(&s.root.hostsConfigFile, "hosts_config", 0, "", "Use local host config file.")
      .setHidden();
  return root;
}

}  // namespace klumo::shell
