// Numbers read from text that comes from outside (terminal sequences, /proc, logs, the host
// options, the serial file): the number,
// or none, where atoi would have read a bad text as 0 or wrapped a large one round.
#pragma once
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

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

// As WholeNumber, for a text of at most maxLength characters: a reader that has always refused a
// longer text, leading zeros and all, keeps refusing it.
template <typename T>
std::optional<T> WholeNumberOfAtMost(std::string_view text, size_t maxLength, int base = 10) {
  if (text.size() > maxLength) return std::nullopt;
  return WholeNumber<T>(text, base);
}

// A whole number in decimal, or in hexadecimal after 0x or 0X; a leading 0 is no octal marker.
template <typename T>
std::optional<T> DecimalOrHex(std::string_view text) {
  static_assert(std::is_unsigned_v<T>, "a sign after 0x would be read");
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return WholeNumber<T>(text.substr(2), 16);
  return WholeNumber<T>(text);
}

}  // namespace vemko
