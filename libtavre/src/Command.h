// Command: the session command language.
#ifndef TAVRE_COMMAND_H
#define TAVRE_COMMAND_H

#include <cstdint>
#include <string>

// Runs one command line for ModelId, or as a session command with TVX_MODEL_NONE.
void tvxi_Command_Execute(uint32_t ModelId, const char *Line);
// Runs the session commands of Text, separated by ";".
void tvxi_Command_Loop(const char *Text);
// Runs the commands of KVL_COMMAND when the variable is set.
void tvxi_Command_ReadEnvVar();

// Applies the recorded `model_trace` commands to a template being created for the host's
// LogicalName and the model's own PhysicalName: every command for "all" or for either
// name (letter case ignored) is marked used and appended to CommandText
// ("model_trace %s %s %s;"; the text is rebuilt at every call); unless bit 0x4 of
// *TraceFlags is set (the template's trace file could not be opened) the commands set or
// clear its bits 0x1 (bootstrap) and 0x2 (interface).  The caller opens or checks the
// template's trace file (tvxi_VxTrace_CheckFileStatus) when a bit is set afterwards.
void tvxi_Command_ExecuteOnTemplate(const char *LogicalName, uint32_t *TraceFlags,
                                    std::string *CommandText, const char *PhysicalName = nullptr);
// Reports (note 105, once per model name) the `model_trace` commands that no template
// used; called at the session's first DC evaluation.
void tvxi_Command_VerifyAllUsed();
// Forgets the recorded `model_trace` commands (session release).
void tvxi_Command_Release();

#endif
