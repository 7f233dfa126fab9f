// The views of what the controller holds. Each makes one call and prints
// only once it has succeeded, so a failure leaves no partial table.

#include "api/client.h"
#include "commands/release/release_jobs.h"
#include "commands/release/release_view_text.h"
#include "shell/errors.h"
#include "shell/session.h"
#include "text/render.h"
#include "xlog/xlog.h"

namespace klumo::commands {

namespace {

constexpr std::string_view kDetailHint = "\nAdd -d params to view verbose info";

template <class R>
std::vector<const api::Release*> asReleases(const std::vector<R>& list) {
  std::vector<const api::Release*> out;
  out.reserve(list.size());
  for (const R& r : list) out.push_back(&r);
  return out;
}

}  // namespace

Error evonInfo(shell::Session& s, const shell::ReqClient& c, const std::string& evon, bool detail) {
  if (!detail) {
    Result<api::EvonBrief> brief = c.client->GetEvonInfoBrief(c.ctx, evon);
    if (!brief.ok()) return c.rpcFailure(brief.err);
    s.logger.print(
        text::renderIdent(releaseTableText(brief.value.Mode, asReleases(brief.value.Release))));
    s.logger.print(kDetailHint);
    return Error();
  }
  // Where each release runs comes with the evon's detail, for every region.
  Result<api::EvonDetail> full = c.client->GetEvonInfoDetail(c.ctx, evon, "");
  if (!full.ok()) return c.rpcFailure(full.err);
  s.logger.print(
      text::renderIdent(releaseTableText(full.value.Mode, asReleases(full.value.ReleaseDetail))));
  s.logger.print("");
  s.logger.print(text::renderIdent(evonDeploysText(full.value.ReleaseDetail)));
  return Error();
}

Error releaseInfo(shell::Session& s, const shell::ReqClient& c, const std::string& evon,
                  const std::string& version, bool detail) {
  if (!detail) {
    Result<api::Release> brief = c.client->GetReleaseInfoBrief(c.ctx, evon, version);
    if (!brief.ok()) return c.rpcFailure(brief.err);
    s.logger.print(text::renderIdent(releaseLabelsText(brief.value)));
    s.logger.print(kDetailHint);
    return Error();
  }
  Result<api::ReleaseDetail> full = c.client->GetReleaseInfoDetail(c.ctx, evon, version);
  if (!full.ok()) return c.rpcFailure(full.err);
  s.logger.print(text::renderIdent(releaseLabelsText(full.value)));
  s.logger.print("");
  s.logger.print(text::renderIdent(releaseDeploysText(full.value.Instances)));
  return Error();
}

}  // namespace klumo::commands
