#include "klumoctl_user.h"

#include <filesystem>
#include <fstream>
#include <regex>

namespace klumo::e2e {

KlumoctlUser::KlumoctlUser(const testing::LumodProcess& lumod, const std::string& name,
                           std::map<std::string, std::string> env)
    : env_(std::move(env)) {
  home_ = lumod.scratchDir() + "/home-" + name;
  std::filesystem::create_directories(home_);
  hosts_ = home_ + "/hosts.json";
  std::ofstream(hosts_) << "{\"lumo-controller\": \"" << lumod.url() << "\"}\n";
}

testing::ProcessResult KlumoctlUser::run(std::vector<std::string> args) const {
  std::vector<std::string> argv = {testing::LumodProcess::klumoctlPath(), "--hosts_config", hosts_};
  argv.insert(argv.end(), args.begin(), args.end());
  auto env = env_;
  env.insert({{"HOME", home_},
              {"KLUMOCTL_STORE_KEY", "e2e-store-key-16"},
              {"PATH", "/usr/bin:/bin"},
              {"TZ", "UTC"}});
  return testing::runProcess(argv, env);
}

std::string withoutDate(const std::string& err) {
  static const std::regex prefix(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  return std::regex_replace(err, prefix, "", std::regex_constants::format_first_only);
}

}  // namespace klumo::e2e
