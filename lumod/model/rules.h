// An evon's load-balancing and autoscaling rules and its official flag:
// lumod keeps what the owner sets and hands it back; it does not act on
// them. Rules name a known region (and, for autoscaling, an existing
// release); only the owner changes them.
#pragma once

#include "lumod/model/call.h"

namespace lumod::model {

Answer updateEvonLbalgorithm(Call& c);    // POST /evons/<evon>/lbalgorithm
Answer getEvonLbalgorithm(Call& c);       // GET /evons/<evon>/lbalgorithm[?region=]
Answer setEvonAutoscaling(Call& c);       // POST /evons/<evon>/autoscalings/<kind>
Answer switchEvonAutoscalings(Call& c);   // POST /evons/<evon>/autoscalings/<kind>/switch
Answer getEvonAutoscalings(Call& c);      // GET /evons/<evon>/autoscalings
Answer deleteEvonAutoscalings(Call& c);   // DELETE /evons/<evon>/autoscalings/<kind>?region=
Answer getEvonAutoscalingsLogs(Call& c);  // GET /evons/<evon>/autoscalings/logs
Answer getOfficialStatus(Call& c);        // GET /evons/<evon>/official
Answer switchOfficalStatus(Call& c);      // POST /evons/<evon>/official

}  // namespace lumod::model
