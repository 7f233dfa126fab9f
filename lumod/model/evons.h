// Registering, listing and deleting evons, and applications for access.
#pragma once

#include "lumod/model/call.h"

namespace lumod::model {

Answer createEvon(Call& c);       // POST /evons
Answer deleteEvon(Call& c);       // DELETE /evons/<evon>
Answer getEvons(Call& c);         // GET /evons
Answer applyEvon(Call& c);        // POST /evons/<evon>/apply
Answer unApplyEvon(Call& c);      // POST /evons/<evon>/unapply
Answer getAppliedevons(Call& c);  // GET /appliedevons
Answer changeEvonDesc(Call& c);   // POST /evons/<evon>/desc

// Evon names: 1 to 63 lower-case letters, digits and '-', starting with a
// letter and not ending with '-'. Empty when valid, else the refusal.
klumo::Error checkEvonName(const std::string& name);

// Removes everything that belongs to an evon except the evon row itself.
void dropEvonContents(const Call& c, const std::string& evon);

}  // namespace lumod::model
