/*
 * Saturating numeric conversions of the media engine: a value below or
 * above the target type's range becomes the range's minimum or maximum.
 * A floating-point NaN, which is neither inside nor outside the range,
 * converts to 0 with one error line instead of ending the process.
 */
#ifndef BASE_MEDIA_NBR_SAFE_CONVERSIONS_H_
#define BASE_MEDIA_NBR_SAFE_CONVERSIONS_H_

#include <cmath>
#include <limits>
#include <type_traits>

namespace nbr {

// Where a check failed: source file, line and condition text.
struct NbrCheckLocation {
  const char* file;
  int line;
  const char* condition;
};

// Prints the fatal-check block for the location with an empty message and
// ends the process. `value` is not used.
[[noreturn]] void NbrFatalCheckFailure(const NbrCheckLocation& location,
                                       double value);

// Logs the one line of a NaN met by a saturating conversion.
void NbrLogNanConversion();

template <typename Dst, typename Src>
Dst NbrSaturatedCast(Src value) {
  static_assert(
      std::is_arithmetic<Dst>::value && std::is_arithmetic<Src>::value,
      "numeric types only");
  using DstLimits = std::numeric_limits<Dst>;
  if constexpr (std::is_floating_point<Src>::value) {
    if (std::isnan(value)) {
      NbrLogNanConversion();
      return static_cast<Dst>(0);
    }
    if constexpr (std::is_floating_point<Dst>::value) {
      if (value < static_cast<Src>(DstLimits::lowest()))
        return DstLimits::lowest();
      if (value > static_cast<Src>(DstLimits::max()))
        return DstLimits::max();
      return static_cast<Dst>(value);
    } else {
      // Compare in long double so the integer bounds are exact.
      const long double v = static_cast<long double>(value);
      if (v <= static_cast<long double>(DstLimits::lowest()))
        return DstLimits::lowest();
      if (v >= static_cast<long double>(DstLimits::max()))
        return DstLimits::max();
      return static_cast<Dst>(value);
    }
  } else if constexpr (std::is_floating_point<Dst>::value) {
    return static_cast<Dst>(value);
  } else if constexpr (std::is_signed<Src>::value ==
                       std::is_signed<Dst>::value) {
    if constexpr (sizeof(Src) > sizeof(Dst)) {
      if (value < static_cast<Src>(DstLimits::lowest()))
        return DstLimits::lowest();
      if (value > static_cast<Src>(DstLimits::max()))
        return DstLimits::max();
    }
    return static_cast<Dst>(value);
  } else if constexpr (std::is_signed<Src>::value) {
    // Signed to unsigned.
    if (value < 0)
      return 0;
    using U = std::make_unsigned_t<Src>;
    if (static_cast<U>(value) > DstLimits::max())
      return DstLimits::max();
    return static_cast<Dst>(value);
  } else {
    // Unsigned to signed.
    using U = std::make_unsigned_t<Dst>;
    if (value > static_cast<U>(DstLimits::max()))
      return DstLimits::max();
    return static_cast<Dst>(value);
  }
}

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_SAFE_CONVERSIONS_H_
