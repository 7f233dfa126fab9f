// Writes lumod's manual page, lumod.8, from lumod's own flag table and usage
// texts at build time, so that it says what `lumod --help` says.
//   lumod_gen_man PAGE VERSION
#include <fstream>
#include <iostream>

#include "docgen/man_page.h"
#include "lumod/state/settings.h"

namespace {

using klumo::docgen::roffEscape;

// A text of the flag table or the usage as one filled paragraph: its lines
// were broken for a terminal of 80 columns, man breaks them for the reader's.
std::string paragraph(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::string out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t from = text.find_first_not_of(' ', start);
    if (!out.empty()) out += ' ';
    if (from < end) out += text.substr(from, end - from);
    start = end + 1;
  }
  return roffEscape(out) + "\n";
}

// A flag's names in bold and its argument in italics: "\fB\-\-state\fR \fIDIR\fR".
std::string flagHead(const lumod::state::FlagDoc& f) {
  std::string head = "\\fB" + roffEscape(f.name) + "\\fR";
  if (!f.arg.empty()) head += " \\fI" + roffEscape(f.arg) + "\\fR";
  return head + "\n";
}

// What the package adds around the program: the service, its files and signals.
const char* const kServiceSections = R"(.SH EXIT STATUS
.TP
.B 0
Stopped on SIGTERM or SIGINT, a help text, or a backup written.
.TP
.B 1
The state, the listen address or the backup failed; the reason is on standard error.
.TP
.B 2
A flag or a file it names is wrong; the reason is on standard error.
.SH SIGNALS
.TP
.BR SIGTERM ", " SIGINT
Stop serving and end.
.SH FILES
.TP
.I /etc/lumod/lumod.conf
The flags the lumod.service unit adds (LUMOD_OPTS), read by systemd as an environment file.
.TP
.I /etc/lumod/users
The users of the service, one ACCESS_KEY:SECRET_KEY per line; owned by the lumod user, mode 0600.
.TP
.I /var/lib/lumod/lumod.db
The state of the service (\-\-state /var/lib/lumod).
.SH SEE ALSO
.BR klumoctl (1),
.BR systemctl (1)
)";

std::string lumodManPage(const std::string& version) {
  std::string page = ".\\\" Generated from the flag table of lumod; do not edit.\n";
  page += ".TH LUMOD 8 \"\" \"" + roffEscape("lumod " + version) + "\" \"System Administration\"\n";
  page += ".SH NAME\nlumod \\- controller of the Lumo platform for klumoctl\n";
  page +=
      ".SH SYNOPSIS\n.B lumod\n[\\fIflags\\fR]\n.br\n.B lumod backup\n"
      "[\\fB\\-\\-state\\fR \\fIDIR\\fR] \\fIFILE\\fR\n";
  page += ".SH DESCRIPTION\n" + paragraph(lumod::state::aboutText());
  page += ".SH OPTIONS\n";
  for (const lumod::state::FlagDoc& f : lumod::state::flagTable()) {
    page += ".TP\n" + flagHead(f) + paragraph(f.text);
  }
  page += ".PP\nAt least one user is required.\n";
  std::string backup = lumod::state::backupUsageText();
  backup = backup.substr(backup.find('\n') + 1);  // the usage line is in the synopsis
  page += ".SH COMMANDS\n.TP\n\\fBbackup\\fR [\\fB\\-\\-state\\fR \\fIDIR\\fR] \\fIFILE\\fR\n" +
          paragraph(backup);
  page += kServiceSections;
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: lumod_gen_man PAGE VERSION\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << lumodManPage(argv[2][0] == '\0' ? "UNKNOW" : argv[2]);
  out.close();
  if (!out) {
    std::cerr << "lumod_gen_man: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
