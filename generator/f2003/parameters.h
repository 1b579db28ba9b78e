// How the standard dialect passes each parameter of a function-table method or DLL routine:
// its declaration in the interface and in the wrapper, the conversion between them, and the
// value an absent optional argument takes; and the type of the result.
#pragma once

#include "symtab/symtab.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class CFortran2003Generator;

namespace f2003 {

inline constexpr char kTrue[] = "-1_C_SHORT";
inline constexpr char kFalse[] = "0_C_SHORT";

// How a wrapper converts an argument on its way to the routine and back.
enum class Conversion { None, Bstr, Bool, CString };

struct Parameter {
    std::string name;
    std::string interfaceType;
    bool byValue = false;
    std::string wrapperType;
    std::string intent;
    Conversion conversion = Conversion::None;
    LONG level = 0;
    bool input = false;
    bool output = false;
    bool optional = false;
    std::string absentValue; // what the routine gets for an absent optional argument

    // A local of the wrapper made from the argument's name.
    std::string Local(std::string_view suffix) const;
};

// Whether the argument may be left out: by the function's count of optional arguments, or by
// the argument's own flags (an [optional] one, or one with a default value, which value gets
// when it is not null).
bool IsOptionalArgument(const CSymbolTableFunction& function, LONG index, VARIANT* value);

std::vector<Parameter> Parameters(const CFortran2003Generator& generator,
                                  const CSymbolTableFunction& function);

struct ResultType {
    bool present = false;
    std::string interfaceType; // in the interface (a C type)
    bool isBool = false;
    bool isStatus = false; // an HRESULT, negative on failure
};

ResultType ResultOf(const CFortran2003Generator& generator, const CSymbolTableFunction& function);

// Whether a DLL routine gives a C string, which the wrapper copies into a text.
bool ReturnsCString(const CSymbolTableFunction& function);

} // namespace f2003
} // namespace tarvik
