#include "commands/log_view.h"

#include <utility>

#include "api/json_write.h"
#include "base/huge_pages.h"
#include "text/bunyan.h"
#include "text/json_text.h"
#include "text/render.h"

namespace klumo::commands {

namespace {

enum class Form { Simple, Detail, Json, Bunyan };

std::optional<Form> formOf(std::string_view show) {
  if (show == "simple") return Form::Simple;
  if (show == "detail") return Form::Detail;
  if (show == "json") return Form::Json;
  if (show == "bunyan") return Form::Bunyan;
  return std::nullopt;
}

void appendLine(std::string& t, Form form, const api::Record& r) {
  switch (form) {
    case Form::Simple:
      t += r.Message;
      break;
    case Form::Detail:
      t += "timestamp=";
      t += r.Timestamp;
      t += " type=";
      t += r.Type;
      t += " instance_id=";
      t += r.InstanceID;
      t += " message=";
      t += r.Message;
      break;
    case Form::Json:
      t += text::json(r);
      break;
    case Form::Bunyan:
      t += text::json(text::recode_bunyan(r.InstanceID, r.Message, r.Timestamp, r.Type));
      break;
  }
  t += '\n';
}

}  // namespace

std::optional<std::string> logLines(const std::vector<api::Record>& records, std::string_view show) {
  std::optional<Form> form = formOf(show);
  if (!form) return std::nullopt;
  // Room for the whole text up front: a search may find a hundred thousand
  // records, and a growing text would be copied each time it doubles. For
  // the other forms the names and escapes are a guess.
  std::size_t size = 0;
  for (const api::Record& r : records) {
    size += r.Message.size() + 1;
    if (*form != Form::Simple) size += r.InstanceID.size() + r.Timestamp.size() + r.Type.size() + 100;
  }
  std::string t;
  t.reserve(size);
  adviseHugePages(t.data(), t.capacity());
  for (const api::Record& r : records) appendLine(t, *form, r);
  return text::renderIdent(std::move(t));
}

}  // namespace klumo::commands
