// lumod's own log of what the runtime does: rollout steps, probe failures
// with their answer, Engine errors and heal actions, one line each on
// stderr. Only names, ids, counts and the Engine's or a probe's answer go in;
// never an env value or a secret. Text from outside has its control
// characters made visible, so it stays one line and cannot steer a terminal.
#pragma once

#include <functional>
#include <string>

namespace lumod::runtime {

// Writes "lumod: runtime: LINE\n" on stderr.
void logLine(const std::string& line);
// The same for another part of lumod: "lumod: TOPIC: LINE\n".
void logLine(const std::string& topic, const std::string& line);

// Where the lines go instead (a test's capture); an empty sink restores stderr.
void setLogSink(std::function<void(const std::string&)> sink);

}  // namespace lumod::runtime
