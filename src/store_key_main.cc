// klumoctl-store-key KEY_FILE: makes an installation's credential store key
// when it is missing. The Windows installer runs it at install time (it is
// not installed), as the Debian package's postinst makes
// /etc/klumoctl/store.key.
#include <iostream>
#include <string>
#include <vector>

#include "os/environment.h"
#include "store/store_key.h"

int main(int argc, char** argv) {
  // The path as UTF-8, whatever the code page: an install folder may be
  // named in any script.
  const std::vector<std::string> args = klumo::os::commandLine(argc, argv);
  if (args.size() != 2) {
    std::cerr << "usage: klumoctl-store-key KEY_FILE\n";
    return 2;
  }
  auto made = klumo::store::createKeyFile(args[1]);
  if (!made.ok()) {
    std::cerr << "klumoctl-store-key: " << made.err.text() << "\n";
    return 1;
  }
  return 0;
}
