// Texts of VARIANT values as VariantChangeType gives them for the default English locale.
#pragma once

#include "platform/api/oleauto.h"

#include <optional>
#include <string>

namespace tarvik::ole {

// Up to `digits` significant digits rounded half away from zero, no trailing zeros,
// exponent form ("1E+20", "1.5E-07") when the decimal exponent is below -4 or reaches
// `digits`; "INF", "-INF", "NAN", "-NAN(IND)" for the special values.
std::string FloatText(double value, int digits);
// The currency value (units of 1/10000) with its trailing zeros dropped.
std::string CurrencyText(LONGLONG units);
// Nothing for a DECIMAL whose scale or sign is out of range.
std::optional<std::string> DecimalText(const DECIMAL& value);
// "M/D/Y", "h:mm:ss AM" or both: the date when the day is not 30 December 1899, the
// time when it is not midnight. Nothing for NaN and dates outside the years 100 to 9999.
std::optional<std::string> DateText(DATE value);

} // namespace tarvik::ole
