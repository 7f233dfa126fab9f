#include "commands/release/release_view_text.h"

#include "api/json_write.h"

namespace klumo::commands {

namespace {

std::string envText(const std::optional<api::EnvMap>& env) {
  return env ? text::json(*env) : std::string();
}

}  // namespace

std::string logPathsText(const std::vector<std::string>& paths) {
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += ' ';
    out += paths[i];
  }
  return out + "]";
}

std::string releaseTableText(const std::string& mode,
                             const std::vector<const api::Release*>& releases) {
  std::string out = "Mode:\t" + mode +
                    "\n\nReleases:\n"
                    "Version\tImage\tFlavor\tDesc\tHealth Check Path\tHealth Check "
                    "Timeout\tLogFilePaths\tCtime\tEnv\n";
  for (const api::Release* r : releases) {
    out += r->Verstr + '\t' + r->Image + '\t' + r->Flavor + '\t' + r->Desc + '\t' +
           r->HealthCk.Path + '\t' + std::to_string(r->HealthCk.Timeout) + '\t' +
           logPathsText(r->LogFilePaths) + '\t' + r->Ctime.formatDateTime() + '\t' +
           envText(r->Env) + '\n';
  }
  return out;
}

std::string evonDeploysText(const std::vector<api::ReleaseDetail>& releases) {
  std::string out = "Deploys:\nVersion\tRegion\tExpect\tActual\n";
  for (const api::ReleaseDetail& r : releases) {
    for (const api::Runtime& rt : r.Instances) {
      out += r.Verstr + '\t' + rt.Region + '\t' + std::to_string(rt.Expect) + '\t' +
             std::to_string(rt.Actual) + '\n';
    }
  }
  return out;
}

std::string releaseLabelsText(const api::Release& r) {
  return "Version:\t" + r.Verstr + "\nImage:\t" + r.Image + "\nFlavor:\t" + r.Flavor + "\nDesc:\t" +
         r.Desc + "\nHealth Check Path:\t" + r.HealthCk.Path + "\nHealth Check Timeout:\t" +
         std::to_string(r.HealthCk.Timeout) + "\nLogFilePaths:\t" + logPathsText(r.LogFilePaths) +
         "\nCtime:\t" + r.Ctime.formatDateTime() + "\nEnv:\t" + envText(r.Env);
}

std::string releaseDeploysText(const std::vector<api::Runtime>& instances) {
  std::string out = "Deploys:\nRegion\tExpect\tActual\n";
  for (const api::Runtime& rt : instances) {
    out += rt.Region + '\t' + std::to_string(rt.Expect) + '\t' + std::to_string(rt.Actual) + '\n';
  }
  return out;
}

}  // namespace klumo::commands
