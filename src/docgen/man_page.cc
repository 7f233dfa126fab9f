#include "docgen/man_page.h"

#include <cctype>

#include "cli/flag.h"
#include "docgen/tree_walk.h"
#include "text/render.h"

namespace klumo::docgen {

std::string roffEscape(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    lineStart = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// A block printed as it is: line breaks and runs of blanks kept.
std::string verbatim(const std::string& text) {
  std::string body = roffEscape(text);
  if (!body.empty() && body.back() != '\n') body += '\n';
  return ".nf\n" + body + ".fi\n";
}

// Where the tool looks in its world; none of it is part of the command tree.
const char* const kEnvironmentAndFiles = R"(.SH EXIT STATUS
.TP
.B 0
Success, a help text, or a usage error (which prints the command's help).
.TP
.B 1
Any other error, written on standard error after the local date and time.
.TP
.B 2
The hosts\-config file cannot be read or decoded.
.SH ENVIRONMENT
.TP
.B HOME
Unless one of the next two is set, the credentials are kept in $HOME/.klumoctl/.digestauth.
.TP
.BR HOMEDRIVE ", " HOMEPATH
When HOME is not set either (Windows), the credentials are kept in
$HOMEDRIVE$HOMEPATH/.klumoctl/.digestauth.
.TP
.BR LOCALAPPDATA ", " APPDATA
When set, the credentials folder is $LOCALAPPDATA/klumoctl/conf (else $APPDATA/klumoctl/conf).
.TP
.BR KLUMOCTL_ACCESS_KEY ", " KLUMOCTL_SECRET_KEY
When both are set and not empty, every command but login and logout uses this pair and reads no
credentials file (for CI and other unattended use). login still stores and checks the pair it is
given, and logout removes the file.
.TP
.B KLUMOCTL_STORE_KEY
When set and not empty, the key that encrypts the stored credentials, in place of the key file.
.TP
.B DOCKER_HOST
The Docker Engine that push and pull use (default unix:///var/run/docker.sock).
.TP
.B SSL_CERT_FILE
A file of trusted root certificates for HTTPS controllers, in place of the system's.
.TP
.B CURL_CA_BUNDLE
The same, when SSL_CERT_FILE is unset or empty.
.TP
.B SSL_CERT_DIR
A folder of hashed trusted certificates, used beside whichever file applies.
.TP
.BR http_proxy ", " https_proxy ", " HTTPS_PROXY ", " all_proxy ", " ALL_PROXY
The proxy for controller requests of each scheme. A controller on a loopback address is always
reached directly.
.TP
.BR no_proxy ", " NO_PROXY
Host names reached without a proxy.
.TP
.B TZ
The time zone of the program's own log lines and of the zone abbreviation in the instance view
(unset: the system's local zone).
.SH FILES
.TP
.I <prefix>/etc/klumoctl/store.key
The installation's credential store key, created at installation when missing
(/etc/klumoctl/store.key for a program in /usr/bin).
)";

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string manPage(const cli::Command& root, const std::string& version) {
  const std::string name = root.name();
  std::string page = ".\\\" Generated from the command tree of " + name + "; do not edit.\n";
  page += ".TH " + roffEscape(upper(name)) + " 1 \"\" \"" + roffEscape(name + " " + version) +
          "\" \"User Commands\"\n";
  page += ".SH NAME\n" + roffEscape(name) + " \\- " +
          roffEscape(std::string(text::trimSpace(root.shortText))) + "\n";
  page += ".SH SYNOPSIS\n" + verbatim(usageLine(root));
  page += ".SH DESCRIPTION\n" + verbatim(std::string(text::trimSpace(
                                    root.longText.empty() ? root.shortText : root.longText)));
  page += ".SH OPTIONS\n" + verbatim(cli::flagUsages(visibleFlags(root)));
  page += ".SH COMMANDS\n";
  for (const cli::Command* cmd : commandsOf(root)) {
    if (cmd == &root) continue;
    page += ".SS " + roffEscape(pathOf(*cmd)) + "\n" + verbatim(helpWithoutFooter(*cmd));
  }
  page += kEnvironmentAndFiles;
  return page;
}

}  // namespace klumo::docgen
