// The layout of every record and union a type library declares, in a form a script reads:
//   layouts 1
//   record R kind=RECORD|UNION size=cbSizeInstance align=cbAlignment vars=cVars name="..."
//   field R K varkind=PERINSTANCE|... oInst=N type=VT_... [ref=KIND] name="..."
//   end
// R counts the records written; K is the variable's index. A description the library cannot
// give is shown in place as FAILED(0x...).
#pragma once

#include "platform/api/oleauto.h"
#include "tools/typelib_dump.h"

namespace tarvik::tlbdump {

// The lines from the first "record" to "end"; tlbdump -records writes "layouts 1" above them.
void DumpRecordLayouts(ITypeLib& lib, DumpOutput& out);

} // namespace tarvik::tlbdump
