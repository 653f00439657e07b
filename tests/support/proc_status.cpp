#include "proc_status.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/numbers.h"

namespace vemko::test {

std::optional<uint64_t> SignalSetOf(const std::string& statusFile, const std::string& field) {
  std::ifstream status(statusFile);
  const std::string key = field + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) != 0) continue;
    const size_t at = line.find_first_not_of(" \t", key.size());
    if (at == std::string::npos) return std::nullopt;
    return WholeNumber<uint64_t>(std::string_view(line).substr(at), 16);
  }
  return std::nullopt;
}

std::optional<uint64_t> SignalSetOf(int pid, const std::string& field) {
  return SignalSetOf("/proc/" + std::to_string(pid) + "/status", field);
}

bool InSignalSet(const std::optional<uint64_t>& set, int sig) {
  return set && sig >= 1 && sig <= 64 && ((*set >> (sig - 1)) & 1) != 0;
}

bool HoldsTerminalStops(int pid) {
  return InSignalSet(SignalSetOf(pid, "SigBlk"), SIGTTOU);
}

char StateIn(const std::string& statFile) {
  std::ifstream f(statFile);
  std::string stat;
  // A process that ends between the open and the read fails the read (ESRCH), which the stream
  // buffer throws through the iterator.
  try {
    stat.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return 0;
  }
  // The name field may hold any character, ')' too: the state follows the last one.
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

char StateOf(int pid) {
  return StateIn("/proc/" + std::to_string(pid) + "/stat");
}

}  // namespace vemko::test
