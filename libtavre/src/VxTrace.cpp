// VxTrace: the per-model trace files and the model stimulus log.
//
// Owns the opening and closing of the per-model trace streams (<model>.kvt, one stream
// per file name, shared by the templates that trace under that name and held in their
// records), the trace file that the next line goes to, the stimulus log file (mlog.log
// unless SetLogFile named another) and the model of the log's last "I" line.  Offers the
// trace and log writers that the services and the entry wrappers use, the record pieces
// whose formats the log fixes, and the two services txvr_Model_GetTraceFile and
// txvr_MLog_Ctl.  Never follows a symbolic link planted at a file's name, never writes a
// record to a closed log, and never reports a write error of either file.

#include "VxTrace.h"

#include <cstdarg>
#include <ctime>
#include <vector>

#include "MemMgmt.h"
#include "Message.h"
#include "Model.h"
#include "ModelIntf.h"
#include "Path.h"
#include "Session.h"
#include "Standards.h"
#include "Template.h"
#include "Trace.h"
#include "VxIntf.h"
#include "VxServices.h"
#include "tvk.h"

namespace {

const char *const kNullPointer = "<Null Pointer>";

const char *LogText(const char *Text) { return Text ? Text : kNullPointer; }

// ---- Per-model trace ----

// The file of each traced call whose exit line is still due, innermost last.
std::vector<FILE *> CallFiles;

// The model name made a plain file name: a "/" or a control character becomes "_".
std::string VxTrace_FileName(const char *ModelName)
{
    std::string name = tvxi_Text(ModelName);
    for (char &c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    }
    return name + ".kvt";
}

// The stream of FileName: the one another template writes already (two versions of a
// model share it, so that neither truncates nor overwrites the other's lines), or the
// file opened (truncated) afresh.  The templates' own records say who uses a stream.
FILE *VxTrace_Attach(uint32_t Template, const std::string &FileName)
{
    for (uint32_t t = 0; t < tvxi_Templates.Count; ++t) {
        const TemplateRecord &other = tvxi_Templates.Records[t];
        if (t != Template && other.TraceFile && VxTrace_FileName(other.PhysicalName) == FileName)
            return other.TraceFile;
    }
    FILE *file = tvxi_Standards_CreateFile(FileName.c_str());
    if (file)
        std::setvbuf(file, nullptr, _IOLBF, 0);
    return file;
}

// Closes File when no template uses it any more.
void VxTrace_Detach(FILE *File)
{
    for (uint32_t t = 0; t < tvxi_Templates.Count; ++t) {
        if (tvxi_Templates.Records[t].TraceFile == File)
            return;
    }
    std::fclose(File);
    // No line may go to the closed stream.
    for (FILE *&pending : CallFiles) {
        if (pending == File)
            pending = nullptr;
    }
    if (tvxi_VxTrace_File == File)
        tvxi_VxTrace_File = nullptr;
}

const char *KnownOr(const char *Text, const char *Missing) { return Text ? Text : Missing; }

// Written by every template that starts to use a stream, so that a file shared by two
// versions of a model shows both.
void VxTrace_WriteHeader(FILE *File, const TemplateRecord &Template)
{
    constexpr const char kUnknown[] = "<Unknown>";
    constexpr const char kNotSet[] = "<Not Set>";
    std::time_t now = std::time(nullptr);
    char date[64] = "";
    if (!ctime_r(&now, date))
        std::snprintf(date, sizeof date, "%s\n", kUnknown);
    char *libraryDir = tvxi_Path_GetMlbDir(Template.ModelDirectory, Template.LibraryFile);
    std::fprintf(File,
                 "\n## Trace Data:\n## @(#) File Generated: %s\n## MDL File:            %s\n"
                 "## MLB File:            %s/%s\n## Product Root:        %s\n## Search Path:         %s\n"
                 "## Model Commands:      %s\n\n",
                 date, KnownOr(Template.MdlFile, kUnknown), KnownOr(libraryDir, kUnknown),
                 KnownOr(Template.LibraryFile, kUnknown), KnownOr(tvxi_Session.ProductRoot, kUnknown),
                 KnownOr(tvxi_Session.SearchPath, kNotSet), KnownOr(Template.CommandText, kNotSet));
    TVX_FREE(libraryDir);
}

void VxTrace_Line(FILE *File, const char *Prefix, const char *Name, const char *Format, va_list Args)
{
    if (!File)
        return;
    if (Prefix)
        std::fprintf(File, "%s %s ", Prefix, tvxi_Text(Name));
    std::vfprintf(File, Format, Args);
}

// ---- Stimulus log ----

constexpr const char kDefaultLogName[] = "mlog.log";

std::string MLogFileName; // empty: kDefaultLogName
char MLogBuffer[8192];
// The model of the last "I" line and the file it was written to: a record of another
// model, or the first record of a new file, starts with an "I" line.
uint32_t LastLoggedModel = TVX_MODEL_NONE;
FILE *LastLoggedFile = nullptr;

const char *MLog_FileName() { return MLogFileName.empty() ? kDefaultLogName : MLogFileName.c_str(); }

bool MLog_Open()
{
    FILE *file = tvxi_Standards_CreateFile(MLog_FileName());
    if (!file)
        return false;
    std::setvbuf(file, MLogBuffer, _IOLBF, sizeof MLogBuffer);
    std::fputs("MLOGVER 01000\n", file);
    tvxi_MLogTrace_File = file;
    LastLoggedModel = TVX_MODEL_NONE;
    LastLoggedFile = file;
    return true;
}

void MLog_Close()
{
    std::fclose(tvxi_MLogTrace_File);
    tvxi_MLogTrace_File = nullptr;
    LastLoggedModel = TVX_MODEL_NONE;
    LastLoggedFile = nullptr;
}

// A wake-up or output delay: "%u+%u" with a high word, else the low word alone.
void MLog_AppendDelay(std::string &Text, uint32_t High, uint32_t Low)
{
    char number[32];
    if (High)
        std::snprintf(number, sizeof number, "%u+%u", High, Low);
    else
        std::snprintf(number, sizeof number, "%u", Low);
    Text += number;
}

void MLog_AppendNumber(std::string &Text, uint32_t Number)
{
    char number[16];
    std::snprintf(number, sizeof number, "%u", Number);
    Text += number;
}

void MLog_AppendNumbers(std::string &Text, uint32_t Count, const uint32_t *Numbers)
{
    for (uint32_t i = 0; i < Count; ++i) {
        if (i)
            Text += ' ';
        MLog_AppendNumber(Text, Numbers[i]);
    }
}

void MLog_AppendDelays(std::string &Text, uint32_t Count, const uint32_t *High, const uint32_t *Low)
{
    for (uint32_t i = 0; i < Count; ++i) {
        if (i)
            Text += ' ';
        MLog_AppendDelay(Text, High[i], Low[i]);
    }
}

// Switches the model's logging for Command (0 on, 1 off, 2 close the file) and hands out
// the log file; 1 when done.  Only "on" opens a closed file.
int MLog_Switch(uint32_t Command, uint32_t *Flags, FILE **Handed)
{
    if (*Flags & kServiceLogFailed)
        return 0;
    if (!tvxi_MLogTrace_File && Command == TXVR_MLOG_ON && !MLog_Open()) {
        tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 86, 0, TVX_MODEL_NONE, MLog_FileName());
        *Flags = (*Flags & ~kServiceLogOn) | kServiceLogFailed;
        return 0;
    }
    switch (Command) {
    case TXVR_MLOG_ON:
        *Flags |= kServiceLogOn;
        break;
    case TXVR_MLOG_OFF:
        *Flags &= ~kServiceLogOn;
        break;
    default:
        if (tvxi_MLogTrace_File) {
            MLog_Close();
            *Flags &= ~kServiceLogOn;
        }
        break;
    }
    *Handed = tvxi_MLogTrace_File;
    return 1;
}

// Binds the model's entries again after its logging bit changed, so that the logging
// wrappers are called exactly while logging (or its template's interface trace) is on.
// The model is asked for its interface version with its flag word 0, so that the call
// itself is not logged.  Leaves the flag word at NewFlags on success, at OldFlags when
// the model fails to answer; 0 then.
int MLog_Rebind(uint32_t ServiceKey, uint32_t OldFlags, uint32_t NewFlags)
{
    ModelRecord &model = tvxi_Models.Records[ServiceKey];
    model.ServiceFlags = 0;
    void *templateData = tvxi_Templates.Records[model.Template].TemplateData;
    const char *modelVersion = nullptr;
    const char *interfaceVersion = nullptr;
    const uint32_t answered = TVK_ENTRY(model.CallVector, tvk_Model_GetVersion)(
        ServiceKey, templateData, &modelVersion, &interfaceVersion);
    // The entry may have released the model; its record may have moved.
    if (!tvxi_Model_InUse(ServiceKey))
        return 0;
    InterfaceVersion version{};
    if (!answered || !tvxi_ConvertVerString(interfaceVersion, &version)) {
        tvxi_Models.Records[ServiceKey].ServiceFlags = OldFlags;
        return 0;
    }
    tvxi_Models.Records[ServiceKey].ServiceFlags = NewFlags;
    return tvxi_ModelIntf_RebindModel(ServiceKey, tvxi_Session.ApplicationType, &version) ? 1 : 0;
}

} // namespace

// ---- Per-model trace ----

FILE *tvxi_VxTrace_File = nullptr;

int tvxi_VxTrace_CheckFileStatus(uint32_t Template)
{
    TVX_ASSERT(Template < tvxi_Templates.Count);
    TemplateRecord &tpl = tvxi_Templates.Records[Template];
    if (!(tpl.Flags & kTemplateTraceFailed) && !tpl.TraceFile) {
        const std::string name = VxTrace_FileName(tpl.PhysicalName);
        if (FILE *file = VxTrace_Attach(Template, name)) {
            tpl.TraceFile = file;
            VxTrace_WriteHeader(file, tpl);
        } else {
            tpl.Flags = (tpl.Flags & ~(kTemplateTraceBootstrap | kTemplateTraced)) | kTemplateTraceFailed;
            tvxi_Message_Send(TVX_SEVERITY_ERROR, TVX_MSGTYPE_OTHER, 93, 0, TVX_MODEL_NONE, "Ostrel",
                              name.c_str());
        }
    }
    tvxi_VxTrace_File = tvxi_Templates.Records[Template].TraceFile;
    return tvxi_VxTrace_File ? 1 : 0;
}

void tvxi_VxTrace_ReleaseTemplate(uint32_t Template)
{
    TVX_ASSERT(Template < tvxi_Templates.Count);
    TemplateRecord &tpl = tvxi_Templates.Records[Template];
    if (!tpl.TraceFile)
        return;
    FILE *file = tpl.TraceFile;
    tpl.TraceFile = nullptr;
    VxTrace_Detach(file);
}

void tvxi_VxTrace_ModelEnter(const char *Name, const char *Format, ...)
{
    CallFiles.push_back(tvxi_VxTrace_File);
    va_list args;
    va_start(args, Format);
    VxTrace_Line(tvxi_VxTrace_File, "==>", Name, Format, args);
    va_end(args);
}

void tvxi_VxTrace_ModelExit(const char *Name, const char *Format, ...)
{
    if (!CallFiles.empty()) {
        tvxi_VxTrace_File = CallFiles.back();
        CallFiles.pop_back();
    }
    va_list args;
    va_start(args, Format);
    VxTrace_Line(tvxi_VxTrace_File, "<==", Name, Format, args);
    va_end(args);
}

void tvxi_VxTrace_ModelExitUnwritten()
{
    if (!CallFiles.empty())
        CallFiles.pop_back();
}

void tvxi_VxTrace_Send(const char *Format, ...)
{
    va_list args;
    va_start(args, Format);
    VxTrace_Line(tvxi_VxTrace_File, nullptr, nullptr, Format, args);
    va_end(args);
}

int txvr_Model_GetTraceFile(uint32_t ServiceKey, FILE **TraceFile)
{
    const char *const kName = "txvr_Model_GetTraceFile";
    if (TraceFile)
        *TraceFile = nullptr;
    if (!tvxi_VxServices_IsLiveKey(ServiceKey)) {
        if (!TraceFile || ServiceKey != TXVR_KEY_NONE)
            return BadServiceKey(kName, ServiceKey);
        *TraceFile = tvxi_Trace_OpenFile();
        return *TraceFile ? 1 : 0;
    }
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, %p)\n", ServiceKey, static_cast<void *>(TraceFile));
    int result = 0;
    FILE *handed = nullptr;
    const uint32_t tpl = tvxi_Models.Records[ServiceKey].Template;
    if (!TraceFile) {
        result = BadStringArg(ServiceKey, kName, "TraceFile", nullptr);
    } else if (!(tvxi_Templates.Records[tpl].Flags & kTemplateTraceFailed)) {
        // The model's request opens the file without switching tracing on; a failed open
        // is tried again at the next request.
        const uint32_t flags = tvxi_Templates.Records[tpl].Flags;
        if (tvxi_VxTrace_CheckFileStatus(tpl))
            handed = tvxi_Templates.Records[tpl].TraceFile;
        tvxi_Templates.Records[tpl].Flags = flags;
        *TraceFile = handed;
        result = handed ? 1 : 0;
    }
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SMGTF %s%s\n", tvxi_MLog_VN(handed), tvxi_MLog_Mark(result));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, %p) %u\n", static_cast<void *>(handed), static_cast<unsigned>(result));
    return result;
}

// ---- Stimulus log ----

FILE *tvxi_MLogTrace_File = nullptr;

void tvxi_MLogFileName_Set(const char *Name) { MLogFileName = Name ? Name : ""; }

int tvxi_MLog_StartRecord(uint32_t ModelId)
{
    if (!tvxi_MLogTrace_File)
        return 0;
    if (LastLoggedFile != tvxi_MLogTrace_File || LastLoggedModel != ModelId) {
        std::fprintf(tvxi_MLogTrace_File, "I%u\n", ModelId);
        LastLoggedModel = ModelId;
        LastLoggedFile = tvxi_MLogTrace_File;
    }
    return 1;
}

void tvxi_MLog_Write(const char *Format, ...)
{
    if (!tvxi_MLogTrace_File)
        return;
    va_list args;
    va_start(args, Format);
    std::vfprintf(tvxi_MLogTrace_File, Format, args);
    va_end(args);
}

const char *tvxi_MLog_Mark(uint32_t Result) { return Result == 1 ? "" : "!"; }

const char *tvxi_MLog_VN(const void *Address) { return Address ? "V" : "N"; }

void tvxi_MLog_WriteNameList(uint32_t Count, const char *const *Names)
{
    if (!Names)
        return;
    for (uint32_t i = 0; i < Count; ++i)
        tvxi_MLog_Write(i + 1 < Count ? "'%s' " : "'%s'", LogText(Names[i]));
}

void tvxi_MLog_WriteNumberList(uint32_t Count, const uint32_t *Numbers)
{
    if (!Numbers)
        return;
    for (uint32_t i = 0; i < Count; ++i)
        tvxi_MLog_Write(i + 1 < Count ? "%u " : "%u", Numbers[i]);
}

void tvxi_MLog_WriteVNList(uint32_t Count, const tvx_Function *Functions)
{
    if (!Functions)
        return;
    for (uint32_t i = 0; i < Count; ++i)
        tvxi_MLog_Write(i + 1 < Count ? "%s " : "%s",
                        tvxi_MLog_VN(reinterpret_cast<const void *>(Functions[i])));
}

std::string tvxi_MLog_ValueDigits(uint32_t Count, const uint32_t *Values)
{
    std::string digits;
    if (!Values)
        return digits;
    for (uint32_t i = 0; i < Count; ++i)
        digits += static_cast<char>('0' + (Values[i] < 9 ? Values[i] : 7));
    return digits;
}

void tvxi_MLog_WriteEvaluation(uint32_t ModelId, bool DCEvaluate, uint32_t TimeHigh, uint32_t TimeLow,
                               uint32_t OutputCount, uint32_t WakeupCount, uint32_t WindowCount,
                               uint32_t Result)
{
    // A model released inside its own evaluation has no event arrays left to show.
    static const ModelLoop kNoEvents{};
    const ModelLoop &model = tvxi_Model_InUse(ModelId) ? *tvxi_Models.Records[ModelId].Loop : kNoEvents;
    std::string text = DCEvaluate ? "MDCT " : "T";
    MLog_AppendDelay(text, TimeHigh, TimeLow);
    const WakeupEventList &wakeups = model.Wakeups;
    if (WakeupCount && wakeups.DelayHigh && wakeups.DelayLow) {
        text += ',';
        MLog_AppendDelays(text, WakeupCount, wakeups.DelayHigh, wakeups.DelayLow);
    }
    text += tvxi_MLog_Mark(Result);
    text += '\n';
    const OutputEventList &outputs = model.Outputs;
    if (OutputCount && outputs.Port && outputs.Value && outputs.DelayHigh && outputs.DelayLow) {
        text += DCEvaluate ? "MDCO " : "O";
        MLog_AppendNumbers(text, OutputCount, outputs.Port);
        text += ',';
        for (uint32_t i = 0; i < OutputCount; ++i)
            MLog_AppendNumber(text, outputs.Value[i]);
        text += ',';
        MLog_AppendDelays(text, OutputCount, outputs.DelayHigh, outputs.DelayLow);
        text += '\n';
    }
    const WindowEventList &windows = model.Windows;
    if (WindowCount && windows.Window && windows.ArrayIndex) {
        text += DCEvaluate ? "MDCE " : "E";
        MLog_AppendNumbers(text, WindowCount, windows.Window);
        text += ',';
        MLog_AppendNumbers(text, WindowCount, windows.ArrayIndex);
        text += '\n';
    }
    tvxi_MLog_Write("%s", text.c_str());
}

void tvxi_MLog_WritePortValues(uint32_t Count, const uint32_t *Ports, const uint32_t *Values, uint32_t Result)
{
    if (!Count)
        return;
    std::string text;
    if (Ports)
        MLog_AppendNumbers(text, Count, Ports);
    text += ',';
    text += tvxi_MLog_ValueDigits(Count, Values);
    text += tvxi_MLog_Mark(Result);
    text += '\n';
    tvxi_MLog_Write("%s", text.c_str());
}

int txvr_MLog_Ctl(uint32_t ServiceKey, uint32_t Command, FILE **File)
{
    const char *const kName = "txvr_MLog_Ctl";
    if (File)
        *File = nullptr;
    if (!tvxi_VxServices_IsLiveKey(ServiceKey))
        return BadServiceKey(kName, ServiceKey);
    const bool traced = tvxi_VxServices_Traced(ServiceKey);
    if (traced)
        tvxi_VxTrace_ModelEnter(kName, "(%#x, %#x, %p)\n", ServiceKey, Command, static_cast<void *>(File));
    int result = 0;
    FILE *handed = nullptr;
    if (Command > TXVR_MLOG_CLOSE) {
        result = BadIntArg(ServiceKey, kName, "Command", Command);
    } else {
        const uint32_t oldFlags = tvxi_Models.Records[ServiceKey].ServiceFlags;
        uint32_t newFlags = oldFlags;
        result = MLog_Switch(Command, &newFlags, &handed);
        if ((newFlags ^ oldFlags) & kServiceLogOn) {
            if (!MLog_Rebind(ServiceKey, oldFlags, newFlags))
                result = 0;
        } else {
            tvxi_Models.Records[ServiceKey].ServiceFlags = newFlags;
        }
        if (File)
            *File = handed;
    }
    if (tvxi_VxServices_StartLog(ServiceKey))
        tvxi_MLog_Write("SMC %u,%s%s\n", Command, tvxi_MLog_VN(handed), tvxi_MLog_Mark(result));
    if (traced)
        tvxi_VxTrace_ModelExit(kName, "(XX, XX, %p) %u\n", static_cast<void *>(handed), static_cast<unsigned>(result));
    return result;
}
