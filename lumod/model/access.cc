#include "lumod/model/access.h"

namespace lumod::model {

bool findEvon(const Call& c, const std::string& name, EvonRow& out) {
  auto q = c.tx.sql("SELECT name, owner, mode, descr, official, frozen FROM evons WHERE name = ?");
  q.bind(name);
  if (!q.step()) return false;
  out =
      EvonRow{q.text(0), q.integer(1), q.text(2), q.text(3), q.integer(4) != 0, q.integer(5) != 0};
  return true;
}

bool hasGrant(const Call& c, const std::string& evon) {
  auto q = c.tx.sql("SELECT 1 FROM grants WHERE evon = ? AND uid = ?");
  q.bind(evon).bind(c.uid);
  return q.step();
}

klumo::Result<EvonRow> visibleEvon(const Call& c, const std::string& name) {
  EvonRow e;
  if (!findEvon(c, name, e) || (e.owner != c.uid && e.mode == "PRIVATE")) {
    return state::notFound("Evon " + name + " is not found; run `list` to see your evons.");
  }
  return e;
}

klumo::Result<EvonRow> evonFor(const Call& c, const std::string& name, Need need) {
  auto visible = visibleEvon(c, name);
  if (visible.err) return visible;
  const EvonRow& e = visible.value;
  if (e.owner == c.uid) {
    if (need == Need::Change && e.frozen) {
      return state::forbidden("Evon " + name + " is frozen and takes no changes.");
    }
    return e;
  }
  if (need == Need::Change) {
    return state::forbidden("Evon " + name +
                            " belongs to another user; only its owner may change it.");
  }
  if (e.mode == "PROTECTED" && !hasGrant(c, name)) {
    return state::forbidden("Evon " + name + " is protected; run `apply " + name + "` first.");
  }
  return e;
}

}  // namespace lumod::model
