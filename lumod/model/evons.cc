#include "lumod/model/evons.h"

#include "lumod/model/access.h"
#include "lumod/runtime/runtime.h"

namespace lumod::model {
namespace {

namespace api = klumo::api;

constexpr size_t kMaxDesc = 1024;

bool isModeWord(const std::string& m) {
  return m == "PRIVATE" || m == "PUBLIC" || m == "PROTECTED";
}

}  // namespace

klumo::Error checkEvonName(const std::string& name) {
  bool ok = !name.empty() && name.size() <= 63 && name.front() >= 'a' && name.front() <= 'z' &&
            name.back() != '-';
  for (char ch : name) {
    ok = ok && ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-');
  }
  if (ok) return {};
  return state::invalidArgs(
      "Invalid evon name \"" + name +
      "\": use 1 to 63 lower-case letters, digits and '-', starting with a letter.");
}

Answer createEvon(Call& c) {
  api::EvonArgs args;
  if (auto err = decodeBody(c, args)) return err;
  if (auto err = checkEvonName(args.Name)) return err;
  if (!isModeWord(args.Mode)) {
    return state::invalidArgs("Invalid mode \"" + args.Mode +
                              "\": use PRIVATE, PUBLIC or PROTECTED.");
  }
  if (args.Desc.size() > kMaxDesc)
    return state::invalidArgs("The description is longer than 1024 bytes.");
  EvonRow existing;
  if (findEvon(c, args.Name, existing)) {
    return state::conflict("Evon name " + args.Name +
                           " is already registered; choose another one.");
  }
  c.tx.sql(
          "INSERT INTO evons (name, owner, mode, descr, seq) "
          "VALUES (?, ?, ?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM evons))")
      .bind(args.Name)
      .bind(c.uid)
      .bind(args.Mode)
      .bind(args.Desc)
      .run();
  return done();
}

void dropEvonContents(const Call& c, const std::string& evon) {
  c.world.runtime.dropEvon({c.tx, c.nowMs}, evon);
  for (const char* table : {"grants", "releases", "deployments", "instances", "logs", "kept"}) {
    c.tx.sql(std::string("DELETE FROM ") + table + " WHERE evon = ?").bind(evon).run();
  }
}

// Unregistering takes the evon's releases, deployments, instances and logs
// with it: nothing of it keeps running.
Answer deleteEvon(Call& c) {
  auto e = visibleEvon(c, c.param(0));
  if (e.err) return e.err;
  if (e.value.owner != c.uid) {
    return state::forbidden("Evon " + e.value.name +
                            " belongs to another user; only its owner may unregister it.");
  }
  dropEvonContents(c, e.value.name);
  c.tx.sql("DELETE FROM evons WHERE name = ?").bind(e.value.name).run();
  return done();
}

// The caller's own evons, the public evons of others and those the caller
// applied for, in the order they were registered.
Answer getEvons(Call& c) {
  auto q = c.tx.sql(
      "SELECT descr, mode, name FROM evons WHERE owner = ?1 OR mode = 'PUBLIC' "
      "OR (mode != 'PRIVATE' AND name IN (SELECT evon FROM grants WHERE uid = ?1)) ORDER BY seq");
  q.bind(c.uid);
  std::vector<api::EvonInfo> list;
  while (q.step()) list.push_back({q.text(0), q.text(1), q.text(2)});
  return encode(list);
}

Answer applyEvon(Call& c) {
  auto e = visibleEvon(c, c.param(0));
  if (e.err) return e.err;
  const EvonRow& row = e.value;
  if (row.owner == c.uid)
    return state::conflict("Evon " + row.name + " is your own; no application needed.");
  c.tx.sql("INSERT OR IGNORE INTO grants (evon, uid) VALUES (?, ?)")
      .bind(row.name)
      .bind(c.uid)
      .run();
  return done();
}

Answer unApplyEvon(Call& c) {
  auto e = visibleEvon(c, c.param(0));
  if (e.err) return e.err;
  if (!hasGrant(c, c.param(0))) {
    return state::notFound("You hold no access to evon " + c.param(0) + " to revoke.");
  }
  c.tx.sql("DELETE FROM grants WHERE evon = ? AND uid = ?").bind(c.param(0)).bind(c.uid).run();
  return done();
}

Answer getAppliedevons(Call& c) {
  auto q = c.tx.sql(
      "SELECT g.evon FROM grants g JOIN evons e ON e.name = g.evon WHERE g.uid = ? ORDER BY e.seq");
  q.bind(c.uid);
  std::vector<std::string> names;
  while (q.step()) names.push_back(q.text(0));
  return encode(names);
}

Answer changeEvonDesc(Call& c) {
  auto e = evonFor(c, c.param(0), Need::Change);
  if (e.err) return e.err;
  api::EvonChangeDescArgs args;
  if (auto err = decodeBody(c, args)) return err;
  if (args.Desc.size() > kMaxDesc)
    return state::invalidArgs("The description is longer than 1024 bytes.");
  c.tx.sql("UPDATE evons SET descr = ? WHERE name = ?").bind(args.Desc).bind(e.value.name).run();
  return done();
}

}  // namespace lumod::model
