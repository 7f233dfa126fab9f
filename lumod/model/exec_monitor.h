// Exec sessions into an instance and monitoring series. lumod's instances
// run nothing a terminal could attach to: an exec session is only recorded
// (its id is valid for resizes), and every series holds zero samples.
#pragma once

#include "lumod/model/call.h"

namespace lumod::model {

Answer createExec(Call& c);       // POST /evons/<evon>/regions/<region>/instances/<id>/exec
Answer resizeExecTTY(Call& c);    // POST .../exec/<exec>/resize
Answer getEvonMonitors(Call& c);  // GET /evons/<evon>/monitors

}  // namespace lumod::model
