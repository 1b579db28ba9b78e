// The Fortran 90 dialect's spellings that more than one writer, and the type mapping, use.
#pragma once

#include "typemap/fortran_type.h"

namespace tarvik::f90 {

// An integer as wide as an address, on either platform: the type mapping's own spelling.
using tarvik::kPointerSizedInteger;

// The type of a named string constant.
inline constexpr char kStringConstantType[] = "CHARACTER(LEN=*)";

// The support modules: the Windows types (GUID, VARIANT), the COM conversions and the
// Automation calls.
inline constexpr char kWindowsTypesModule[] = "KFWINTY";
inline constexpr char kComModule[] = "KFCOM";
inline constexpr char kAutomationModule[] = "KFAUTO";

} // namespace tarvik::f90
