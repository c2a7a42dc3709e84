// Standards: string helpers, argument checks and the internal-error routine.
#ifndef TAVRE_STANDARDS_H
#define TAVRE_STANDARDS_H

#include <cstdint>

// Writes "TAVRE internal error: %s File '%s', Line %d\n" to the standard error stream and
// to the API trace file, then ends the process with exit status 1.
[[noreturn]] void tvxi_Assert(const char *Text, const char *Module, int Line);
#define TVX_ASSERT(condition)                                                              \
    do {                                                                                   \
        if (!(condition))                                                                  \
            tvxi_Assert("", __FILE_NAME__, __LINE__);                                      \
    } while (0)

// A null Value queues session message 10 (Fatal, Interface) with (FunctionName,
// ArgumentName, "NULL") and gives 0; any other value gives 1.
int tvxi_Standards_CheckName(const char *FunctionName, const char *ArgumentName,
                             const char *Value);

// A text for "%s": "<NULL>" for a null text.
inline const char *tvxi_Text(const char *Text) { return Text ? Text : "<NULL>"; }

#endif
