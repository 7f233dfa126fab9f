/*
 * Draws random hexadecimal strings from one generator for the whole process; a mutex lets one
 * thread use it at a time.
 */
#include "lumod/state/ids.h"

#include <mutex>
#include <random>

namespace lumod::state {

std::string randomHex(int hexDigits) {
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}()};
  static const char* const kDigits = "0123456789abcdef";
  std::lock_guard<std::mutex> lock(mu);
  std::string out;
  for (int i = 0; i < hexDigits; ++i) out += kDigits[gen() % 16];
  return out;
}

}  // namespace lumod::state
