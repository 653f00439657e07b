// Numbers read from text that comes from outside (terminal sequences, /proc, logs): the number,
// or none, where atoi would have read a bad text as 0 or wrapped a large one round.
#pragma once
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace vemko {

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

}  // namespace vemko
