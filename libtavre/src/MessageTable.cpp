// MessageTable: the numbered texts of every session message.
//
// Owns the one table of message formats that session messages are made from (row i holds
// code i for i below 149; row 149 is the text for every unknown code).  Offers the lookup
// of a code's format.  Never formats or queues anything itself.

#include "MessageTable.h"

#include "subs_kvl.h"
#include "subs_records.h"

namespace {

// Turns a message code into a printf-style format by indexing a constant array, so a lookup costs
// one comparison and one read, with no search. The array is built at compile time, and two static
// assertions stop the build when its row count or row order no longer fits that indexing. At run
// time tvxi_Message_SendV asks for the format, then either queues the pointer itself, when the
// text has no conversion and fits its limit, or fills it with the sender's arguments. Nothing here
// changes after compilation, so lookups need no set-up and may come in any order.
constexpr const char *kUnknownCodeText = "Unknown message code requested from message table.\n";

// One row of the table. Both members are constants, so the whole array can be read during
// compilation, which the row checks further down depend on. A row has no severity, type or
// argument count: severity and type come from the sender with each message, and the arguments a
// format expects can be learned only from its conversions.
struct MessageRow {
    // Read only by the compile-time order check. The run-time lookup uses the position of the row
    // and never compares this number, so a wrong value here would not redirect a message by
    // itself, but it does stop the build.
    uint32_t Code;
    // Must not be null, because tvxi_Message_SendV searches the text for a percent sign without
    // testing the pointer. It must also last as long as the process: a text without conversions is
    // not copied into the queued message, which keeps this pointer until it is released or given
    // another text.
    const char *Format;
};

// The conversions of a row are a contract with every sender of that code. The format is picked at
// run time, so the compiler cannot compare it with the arguments, and changing their order or type
// here means changing the senders too. Row 46 takes a string, an int, a string and an int. Row 72
// prints hundredths with %02d, so 33 and 5 give 33.05 MHz. Newlines set the lines that
// tvx_Message_GetText returns: one final newline adds no line, while the two at the end of row 142
// give an empty last line, seven lines in all. A literal percent sign must be written as %%.
constexpr MessageRow MessageTable_CF[] = {
    {0, "%s"},
    {1, "TAVRE protocol:\nCall to tvx_Model_CheckEvents must be preceded by a call to\ntvx_Model_Evaluate or tvx_Model_DCEvaluate.\n"},
    {2, "Memory allocation error: %s\n"},
    {3, "Session command not recognized: %s\n"},
    {4, "TAVRE protocol:\nCall to %s is not allowed while executing a call back operation.\n"},
    {5, "TAVRE protocol:\nCall to %s must be preceded by a call to tvx_Session_Begin.\n"},
    {6, "TAVRE protocol:\nCall to %s is not allowed after a call to tvx_Session_CreateModel.\n"},
    {7, "The KVL_HOME environment variable must be set.\n"},
    {8, "TAVRE protocol:\nApplication type %s must call tvx_Session_SetCallBackFunc\nto set the call back function %s.\n"},
    {9, "The application was integrated with TAVRE version '%s', and\nis incompatible with the installed TAVRE version '%s'.\n"},
    {10, "TAVRE protocol:\nBad argument to TAVRE function %s: argument %s = %s\n"},
    {11, kUnknownCodeText}, // not used by this system
    {12, "Model command not recognized: %s\n"},
    {13, "TAVRE protocol:\nCurrent session must be ended before calling tvx_Session_Begin.\n"},
    {14, "TAVRE protocol:\nCall to %s must be preceded by a call to tvx_Model_Initialize.\n"},
    {15, "TAVRE protocol:\nCall to %s must be preceded by a call to tvx_Model_DCEvaluate.\n"},
    {16, "TAVRE protocol:\nCall to %s is not allowed after a call to tvx_Model_DCEvaluate.\n"},
    {17, "TAVRE protocol:\nCall to %s must be preceded by a call to tvx_Session_CreateModel.\n"},
    {18, "TAVRE protocol:\nCall to tvx_Model_DCEvaluate must be preceded by a call\nto tvx_Model_SetSimTimeUnit.\n"},
    {19, "TAVRE protocol:\nThe first call to tvx_Model_DCEvaluate must occur at time 0.\n"},
    {20, "TAVRE protocol:\nExpecting a call to %s, not %s.\n"},
    {21, "TAVRE protocol:\nUnnecessary call to tvx_Model_GetOutputEvents,\nthere are no output events.\n"},
    {22, "TAVRE protocol:\nUnnecessary call to tvx_Model_GetWakeupEvents,\nthere are no wakeup events.\n"},
    {23, "TAVRE protocol:\nUnnecessary call to tvx_Model_GetWindowEvents,\nthere are no window events.\n"},
    {24, "TAVRE protocol:\nUnnecessary call to tvx_Model_SetPortValues, ValueCount = 0.\n"},
    {25, "TAVRE protocol:\nMultiple calls to tvx_Model_SetPortValues is inefficient.\n"},
    {26, "TAVRE protocol:\nUnnecessary call to tvx_Model_SetMMPortValues, ValueCount = 0.\n"},
    {27, "TAVRE protocol:\nMultiple calls to tvx_Model_SetMMPortValues is inefficient.\n"},
    {28, "TAVRE protocol:\nUnnecessary call to tvx_Model_GetMMOutputEvents,\nthere are no output events.\n"},
    {29, "TAVRE protocol:\nUnnecessary call to tvx_Model_GetReleasedMMEvents,\nthere are no released min/max events.\n"},
    {30, "The file '%s' is not recognized to be a dynamic\nshared library: (%s)\n"},
    {31, "Failed to restore the corrupted TAVRE save set.\n(try resaving the simulation)\n"},
    {32, "Failed to restore the TAVRE save set because it was saved\non a different platform\n"},
    {33, "Failed to restore the TAVRE save set because the current\napplication type (%s) does not match the\nsave set application type (%s).\n"},
    {34, "Failed to restore the TAVRE save set for model %s\nbecause the model version (%s) reported by %s\ndoes not match the save set model version (%s).\n(Try resaving the simulation)\n"},
    {35, "Failed to restore the TAVRE save set because the model\n%s is not available.  Check KVL_HOME and KVL_PATH\nenvironment variables to ensure model can be found.\n"},
    {36, "TAVRE protocol:\nApplication must also save this model with tvx_Model_Save.\n"},
    {37, "TAVRE protocol:\nCall to %s is not allowed during a save operation.\n"},
    {38, "TAVRE protocol:\nCall to %s is not allowed during a restore operation.\n"},
    {39, "TAVRE protocol:\nCall to %s is not allowed by application type %s.\n"},
    {40, "Simulation time has advanced past 32 bits\nand model does not support 64-bit time.\n"},
    {41, "Failed to restore the TAVRE save set for model %s\nbecause the Ostrel interface version (%s) does not\nmatch the save set Ostrel interface version (%s).\n(Try resaving the simulation)\n"},
    {42, "TAVRE protocol:\nCall to tvx_Model_DivergeFault must diverge from a good\ncircuit model, not a faulty circuit model.\n"},
    {43, "TAVRE protocol:\nCall to tvx_Model_ConvergeFault must converge a faulty\ncircuit model, not a good circuit model.\n"},
    {44, "TAVRE protocol:\nThe parent good circuit model must be saved before\nthe faulty circuit model.\n"},
    {45, "Simulator call back function %s failed.\n"},
    {46, "Expected %s %d argument(s) to command '%s', not %d.\n"},
    {47, "Bad argument to TAVRE command '%s': %s\n"},
    {48, "TAVRE protocol:\nInefficient call to tvx_Model_SetPortValues,\nport '%s' was set to the same value as before.\n"},
    {49, "TAVRE protocol:\nSimulation time must not decrease in successive calls\nto tvx_Model_Evaluate.\n"},
    {50, "TAVRE protocol:\nMultiple calls to tvx_Model_Evaluate at the same simulation time\nare inefficient (but OK if necessary due to zero delay events).\n"},
    {51, "This model does not support fault simulation and can't be diverged.\n"},
    {52, "This model does not have memory and does not support\nthe Dump Memory operation.\n"},
    {53, "TAVRE protocol:\nCall to tvx_Window_GetArraySize is not allowed for\nnon-array data type windows.\n"},
    {54, "Can't write to window '%s' because it only has read access.\n"},
    {55, "The TAVRE command string is too long and exceeds the\nmaximum size of the command buffer.\n"},
    {56, "SETUP on %s before %s was %d.%d ns; %d.%d ns is the specified minimum.\n"},
    {57, "SETUP on %s before %s was indeterminate; %d.%d ns is the specified minimum.\n"},
    {58, "SETUP on %s before %s(%s) was %d.%d ns; %d.%d ns is the specified minimum.\nSubmodule '%s' in\n"},
    {59, "SETUP on %s before %s(%s) was %d.%d ns; %d.%d ns is the specified minimum.\n%d consecutive setup violations have occured on the instance.\nFuture consecutive violations will not be reported.\nSubmodule '%s' in\n"},
    {60, "HOLD on %s after %s was %d.%d ns; %d.%d ns is the specified minimum.\n"},
    {61, "HOLD on %s after %s was indeterminate; %d.%d ns is the specified minimum.\n"},
    {62, "HOLD on %s after %s(%s) was %d.%d ns; %d.%d ns is the specified minimum.\nSubmodule '%s' in\n"},
    {63, "HOLD on %s after %s(%s) was %d.%d ns; %d.%d ns is the specified minimum.\n%d consecutive hold violations have occured on the instance.\nFuture consecutive violations will not be reported.\nSubmodule '%s' in\n"},
    {64, "PULSE WIDTH on %s was %d.%d ns; %d.%d ns is the specified %s.\n"},
    {65, "PULSE WIDTH on %s was indeterminate; %d.%d ns is the specified %s.\n"},
    {66, "PULSE WIDTH on %s(%s) was %d.%d ns; %d.%d ns is the specified minimum.\nSubmodule '%s' in\n"},
    {67, "PULSE WIDTH on %s(%s) was %d.%d ns; %d.%d ns is the specified minimum.\n%d consecutive pulsewidth violations have occured on the instance.\nFuture consecutive violations will not be reported.\nSubmodule '%s' in\n"},
    {68, "RECOVERY on %s before %s was %d.%d ns; %d.%d ns is the specified minimum.\n"},
    {69, "RECOVERY on %s before %s was indeterminate; %d.%d ns is the specified minimum.\n"},
    {70, "RECOVERY on %s before %s(%s) was %d.%d ns; %d.%d ns is the specified minimum.\nSubmodule '%s' in\n"},
    {71, "RECOVERY on %s before %s(%s) was %d.%d ns; %d.%d ns is the specified minimum.\n%d consecutive recovery violations have occured on the instance.\nFuture consecutive violations will not be reported.\nSubmodule '%s' in\n"},
    {72, "FREQUENCY of %s was %d.%02d MHz; %d.%02d MHz is the specified %s.\n"},
    {73, "FREQUENCY of %s was infinite; %d.%02d MHz is the specified %s.\n"},
    {74, "FREQUENCY of %s was indeterminate; %d.%02d MHz is the specified %s.\n"},
    {75, "PERIOD of %s was %d.%d ns; %d.%d ns is the specified %s.\n"},
    {76, "PERIOD of %s was indeterminate; %d.%d ns is the specified %s.\n"},
    {77, "SKEW from %s to %s was %d.%d ns; %d.%d ns is the specified %s.\n"},
    {78, "SKEW from %s to %s was indeterminate; %d.%d ns is the specified %s.\n"},
    {79, "Cannot open JEDEC file '%s'.\n"},
    {80, "Cannot open Memory image file '%s'.\n"},
    {81, "Cannot open VRA program file '%s'.\n"},
    {82, "Cannot open Sarvel Model Command File (MCF) '%s'.\n"},
    {83, "Cannot open TimeFile '%s'.\nThe model must successfully load its timing data to ensure proper\noperation: simulation responses for this model are unpredictable.\n"},
    {84, "No TimeFiles were found for model %s.\nThe model must successfully load its timing data to ensure proper\noperation: simulation responses for this model are unpredictable.\n"},
    {85, "Opened TimeFile '%s',\nbut failed to find timing.\nThe model must successfully load its timing data to ensure proper\noperation: simulation responses for this model are unpredictable.\n"},
    {86, "Cannot open Model Logging file '%s'.\nLogging of stimulus and responses will not occur.\n"},
    {87, "Unexpectedly reached EOF in ModelMap file: '%s'.\n"},
    {88, "Cannot open ModelMap file: '%s'.\n"},
    {89, "Failed to open the required List of Model Configurations (.kvl) file '%s'.\nFile is missing or not readable.\n"},
    {90, "Failed to save a model because the model %s\nsoftware implementation does not support the save operation.\n"},
    {91, "The model Command: \"%s\" cannot be invoked\nusing the KVL_COMMAND environment variable.\n"},
    {92, "The shared object file '%s'\ndoes not contain the function \"%s\".\n(%s)\n"},
    {93, "Cannot open %s trace output file '%s'.\nTracing disabled; output will not be produced.\n"},
    {94, "%s is improperly specified: %s.\n"},
    {95, "Unable to dynamically %sload file '%s'\n"},
    {96, "Kelvane %s could not find required file '%s'\nin directory '%s'. Model cannot be loaded.\n"},
    {97, "Model reported fatal error upon return of \"%s\" function.\n"},
    {98, "Model %s reported fatal error upon return of \"%s\" function.\n"},
    {99, "Model %s does not implement \"%s\" function.\n"},
    {100, "Model %s Ostrel Interface Version string \"%s\" is invalid.\n"},
    {101, "Model %s requires a newer version of libtavre or does not\nimplement sufficient functionality to comply with the\nOstrel interface.\n"},
    {102, "Ostrel does not support the %s application type.\n"},
    {103, "Bad checksum in ModelMap file '%s', offset %u.\n"},
    {104, "Failed to restore the corrupted TAVRE save set for model %s\nbecause maximum allowable ID is %u, but found model Id %u.\n"},
    {105, "Session command exists for model %s, but model is not %s.\n"},
    {106, "Ostrel protocol:\nModel service function \"%s\" used with invalid ServiceKey %#x.\n"},
    {107, "Ostrel protocol:\nBad argument found in Ostrel function %s: argument %s = %s.\n"},
    {108, "Ostrel protocol:\nUsage of model service function %s attempted without prior\ncall to tvxr_Message_Send.\n"},
    {109, "Ostrel protocol:\nUsage of model service function %s attempted \nprior to completing previous message. Recovery impossible, partial \nmodel message follows:\n%s"},
    {110, "Ostrel protocol:\nIncorrect usage of model service function %s\nto specify message token of type \"%s\". Function %s should instead be used. Discarding token with value: %s.\n"},
    {111, "Ostrel protocol:\nUsage of model service function tvxr_Message_GetNextReqToken\nattempted without prior testing of token availability by way of\nmodel service function tvxr_Message_GetReqTokenCount.\n"},
    {112, "Ostrel protocol:\nUsage of model service function %s\nto specify message token of type \"%s\" when token of\ntype \"%s\" was expected. Discarding token with value: %s.\n"},
    {113, "Ostrel protocol:\nModel %s, format string '%s' contains characters after a 'Continue' token."},
    {114, "Ostrel protocol:\nUnknown message token '%s' found in message format string '%s'.\n"},
    {115, "Ostrel protocol:\nDuring Ostrel call %s for Model %s, names %s and %s\nnot sorted in alphabetical order.\n"},
    {116, "Ostrel protocol:\nDuring Ostrel call %s for Model %s,\n%s function name %s %s.\n"},
    {117, "Ostrel protocol:\nModel %s bad argument found in Ostrel function %s: argument %s = %s.\n"},
    {118, "Ostrel protocol:\nUnmatching arguments in Ostrel function txvr_Model_GetService:\nModel %s, argument %s = %u, but argument %s = %u.\n"},
    {119, "The command \"%s\" must be run as a session command, not a model command.\n"},
    {120, "Kelvane file '%s': found %u unique model names.\n"},
    {121, "No models listed in any .kvl files. Check your KVL_HOME and\nKVL_CONFIG environment variables. You can use the KVL_COMMAND\nenvironment variable to see how the paths are searched.\nFor example, the csh command is\nsetenv KVL_COMMAND \"TracePath on;\"\n"},
    {122, kSubsRecordRefusalFormat},
    {123, "The kvl file '%s'\nspecified that model '%s' should be version '%s'.\nOstrel therefore read the mdl file '%s'\nand found that the model's Main Shared Library (MLB) is\n'%s' for Application Type '%c'.\nOstrel can't find a file name '%s' in either the directory\n'%s' or '%s'.\n"},
    {124, "The file '%s' contains no %s entry%s.\n"},
    {125, "Cannot find an entry for the model '%s' in any '.kvl' files.\nHas the model '%s' been installed?\n"},
    {126, "Cannot find or read some files required for model '%s'.\nHas the model '%s' been installed?\n"},
    {127, "Ostrel protocol:\nModel %s, format string '%s',\nattempt to send message before all constant tokens are bound.\n"},
    {128, "The kvl file '%s'\nspecified that model '%s' should be version '%s',\nbut Ostrel cannot open '%s'.\nThe TAVRE Library Manager can check your installed models.\n"},
    {129, "Searching for Kelvane '%s' looking for a directory '%s' with model version '%s'.\nFile '%s': %s.\n"},
    {130, "The EDA application called the TAVRE function %s with an\ninvalid model ID.  The EDA application is probably not\nchecking the returned model ID from tvx_Session_CreateModel.\nYou may be able to fix this problem by carefully\nchecking your KVL_PATH and KVL_HOME environment variables.\nYou can run 'tavrecheck' to verify your TAVRE setup.\nYou can use the KVL_COMMAND environment variable to see\nhow the paths are searched.  For example, the csh command is\nsetenv KVL_COMMAND \"TracePath on;\"\n"},
    {131, kSubsKvlWrongPlatformFormat},
    {132, "Ostrel protocol:\nModel called function '%s'\nwhile shared memory still has attached clients.\n"},
    {133, kUnknownCodeText}, // not used by this system
    {134, "Model '%s' is not found in any kvl file.\n"},
    {135, "Model directory '%s' is not found in KVL_PATH or KVL_HOME/models.\n"},
    {136, "TAVRE protocol:\nFailed to create multi-session TAVRE because the\nattempted application type (%s) does not match the\noriginal application type (%s).\n"},
    {137, "TAVRE protocol:\nCall to %s with the TVX_MODEL_ALL parameter is not supported\nin multi-session mode.\n"},
    {138, "Changing the %s, from: %s\nto: %s\nonce a multi-session has begun may cause unexpected behavior.\n"},
    {139, "TAVRE protocol:\nCall to %s is not supported in multi-session mode.\n"},
    {140, "Your TAVRE product root directory (KVL_HOME) is '%s',\nbut the directory '%s' is missing or not readable.\nChange the setting of your KVL_HOME environment variable\nto point to a valid TAVRE product root.\n"},
    {141, "Current environment variable settings that affect model searches:\n  KVL_HOME   is '%s'.\n  KVL_PATH   is '%s'.\n  KVL_CONFIG is '%s'.\n"},
    {142, "You can use the Browser tool to configure the Kelvane\nLibrary and access information about Kelvanes:\n   $KVL_HOME/bin/vx_browser\n\nKelvane product documentation is available here:\n   $KVL_HOME/doc/kelvane/manuals/intro.pdf\n\n"},
    {143, "TAVRE protocol:\nSessionID %d not recognized. Unable to execute function %s.\n"},
    {144, "TAVRE protocol:\n%s is an invalid callback function name. Unable to register with\nSession %d.\n"},
    {145, "TAVRE protocol:\nCallback %s not registered for session (%d).\n"},
    {146, "TAVRE protocol:\nDestination ID %d not recognized. Unable to execute function %s.\n"},
    {147, "'vxminstanceid' attribute '%d' not found on any instance.\nUnable to execute function %s.\n"},
    {148, "TAVRE protocol:\nCallback %s attempted without session being activated.\n"},
    {65535, kUnknownCodeText},
};

// The array takes its length from its initializer, so a forgotten or extra row changes the size
// and is caught here. Had the array been declared with kMessageTableRows as its length, missing
// rows would have been filled silently with code 0 and a null format. With 8-byte pointers a row
// takes 16 bytes, and 2400 / 16 gives the 150 rows. The lookup relies on this equality both for
// its bound and for finding the last row.
static_assert(sizeof(MessageTable_CF) / sizeof(MessageTable_CF[0]) == kMessageTableRows,
              "the message table has 150 rows");

// Walks the table during compilation and reports whether each position agrees with the code
// written in it. Agreement also rules out gaps and duplicates among the directly indexed codes. If
// rows 56 and 57 were swapped, the loop would stop at i = 56, where it finds code 57; if row 11
// were deleted, it would stop at i = 11, where it finds code 12. The function is evaluated by the
// assertion below it and plays no part in a lookup.
constexpr bool RowsMatchCodes()
{
    // The bound leaves out the last row, whose code is deliberately not its position: i runs from
    // 0 to 148, and position 149 holds 65535. Including it would make the check fail on a correct
    // table.
    for (uint32_t i = 0; i < kMessageTableRows - 1; ++i)
        if (MessageTable_CF[i].Code != i)
            return false;
    // The fallback row has to stay last, since the lookup finds it by position and not by its
    // code. A new row added after it would put an ordinary message in its place and hand that text
    // out for unknown codes; this test turns that mistake into a build error.
    return MessageTable_CF[kMessageTableRows - 1].Code == 65535u;
}
// To add code 149, put its row just before the 65535 row and raise kMessageTableRows by one. The
// bound of the lookup and the position of the fallback both follow from that constant, so the
// function below needs no change. Removing a code from the middle would shift every later row, so
// an unused number keeps its row, as 11 and 133 do.
static_assert(RowsMatchCodes(), "row i of the message table holds code i");

} // namespace

// Stores a format for any Code and returns 1 when the code indexes a row directly, 0 when the
// fallback text was used. Format must point to a writable pointer, as it is written without a
// test. The caller gets the table's own text and must not free it. tvxi_Message_SendV ignores the
// result and queues the message under the code it was given, so a message sent with code 200
// carries the fallback text but still reports 200.
uint32_t tvxi_MessageTable_GetFormat(uint32_t Code, const char **Format)
{
    // Code is unsigned, so this one comparison covers both ends: a -1 passed by a caller arrives
    // as 4294967295 and takes the fallback. Code 148 is the highest that is indexed; 149 already
    // falls through, although a row exists at that position.
    if (Code < kMessageTableRows - 1) {
        *Format = MessageTable_CF[Code].Format;
        // A 1 means only that the code lies in the indexed range. Codes 11 and 133 also return 1,
        // though their rows hold the unknown-code text.
        return 1;
    }
    *Format = MessageTable_CF[kMessageTableRows - 1].Format;
    // Code 65535 ends here too, so asking for the fallback by its own number still counts as
    // unknown. The fallback text has no conversions, which matters because the arguments sent with
    // an unknown code have unknown types: tvxi_Message_SendV then keeps the text as it stands and
    // never reads them.
    return 0;
}
