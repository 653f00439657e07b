// Numbers read from text the tests and benchmarks did not write themselves (the program's logs,
// /proc, command lines): the number, or a clear none where a bad text would have read as 0.
#pragma once
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace vemko::test {

// The number text begins with, in base; none when text does not begin with a digit (a minus for
// a signed T) or the number does not fit T.
template <typename T>
std::optional<T> LeadingNumber(std::string_view text, int base = 10) {
  T value{};
  if (std::from_chars(text.data(), text.data() + text.size(), value, base).ec != std::errc{})
    return std::nullopt;
  return value;
}

// Text that is a number and nothing more, in base; none otherwise.
template <typename T>
std::optional<T> WholeNumber(std::string_view text, int base = 10) {
  T value{};
  const std::from_chars_result r =
      std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// A benchmark's number of runs: its first argument (at least 1), or fallback without one. An
// argument that is no number ends the benchmark with its usage line and status 2.
int RunsArgument(int argc, char** argv, int fallback);

}  // namespace vemko::test
