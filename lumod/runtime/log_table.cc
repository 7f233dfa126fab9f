#include "lumod/runtime/log_table.h"

namespace lumod::runtime {

void appendLog(const state::Tx& tx, const LogLine& l) {
  tx.sql(
        "INSERT INTO logs (evon, verstr, region, instance_id, ts_ms, type, message) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .bind(l.evon)
      .bind(l.verstr)
      .bind(l.region)
      .bind(l.instance)
      .bind(l.atMs)
      .bind(l.type)
      .bind(l.message)
      .run();
}

}  // namespace lumod::runtime
