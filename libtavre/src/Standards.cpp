// Standards: small helpers every module of the session library uses.
//
// Owns the internal-error routine (the library's only reaction to a broken internal
// invariant) and the argument checks of public functions.  Never allocates.

#include "Standards.h"

#include <cstdio>
#include <cstdlib>

#include "Message.h"
#include "Trace.h"

void tvxi_Assert(const char *Text, const char *Module, int Line)
{
    const char *text = tvxi_Text(Text);
    const char *module = tvxi_Text(Module);
    std::fprintf(stderr, "TAVRE internal error: %s File '%s', Line %d\n", text, module, Line);
    std::fflush(stderr);
    tvxi_Trace_Send("TAVRE internal error: %s File '%s', Line %d\n", text, module, Line);
    std::exit(1);
}

int tvxi_Standards_CheckName(const char *FunctionName, const char *ArgumentName,
                             const char *Value)
{
    if (Value)
        return 1;
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_INTERFACE, 10, 0, TVX_MODEL_NONE,
                      tvxi_Text(FunctionName), tvxi_Text(ArgumentName), "NULL");
    return 0;
}
