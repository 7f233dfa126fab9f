// Releases of an evon and the two views of all of them.
#pragma once

#include <optional>

#include "api/records.h"
#include "lumod/model/call.h"

namespace lumod::model {

Answer createRelease(Call& c);         // POST /evons/<evon>/releases
Answer getEvonInfoBrief(Call& c);      // GET /evons/<evon>/info/brief
Answer getEvonInfoDetail(Call& c);     // GET /evons/<evon>/info/detail?region=
Answer getReleaseInfoBrief(Call& c);   // GET /evons/<evon>/releases/<verstr>/brief
Answer getReleaseInfoDetail(Call& c);  // GET /evons/<evon>/releases/<verstr>/detail

// The stored release, if the evon has it.
std::optional<klumo::api::Release> findRelease(const Call& c, const std::string& evon,
                                               const std::string& verstr);

}  // namespace lumod::model
