// Profile: call counts and processor time per function.
//
// Owns the profile records (one per function name, kept in name order for the whole
// process), the stack of start times of the calls in progress and the report
// kvl_prof.out.  Offers the enter and exit bookkeeping of the call frame and the report
// at the end of the outermost session.  Counters and times are 64-bit; times are process
// CPU time in microseconds.  Failures switch profiling off with a Fatal message and
// never stop the session.  Never follows a symbolic link planted at the report's name.

#include "Profile.h"

#include <cstdio>
#include <ctime>
#include <inttypes.h>
#include <map>
#include <string>
#include <string_view>

#include "Flags.h"
#include "Message.h"
#include "Standards.h"

namespace {

constexpr unsigned kStackSize = 1024;
constexpr const char kReportFileName[] = "kvl_prof.out";
constexpr double kTicksPerSecond = 1000000.0;

struct ProfileRecord {
    uint64_t Depth = 0; // calls of the function in progress
    uint64_t Ticks = 0; // time of completed outermost calls
    uint64_t Calls = 0;
};

struct ProfileData {
    std::map<std::string, ProfileRecord, std::less<>> Records; // sorted by name, byte-wise
    uint64_t TotalCalls = 0;
    uint64_t TotalTicks = 0; // time of completed calls made while no other was active
    uint64_t Stack[kStackSize];
    unsigned StackPtr = 0;
};

ProfileData &Data()
{
    static ProfileData *data = new ProfileData; // lives to process exit
    return *data;
}

uint64_t Profile_Clock()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

ProfileRecord &Profile_GetFunc(const char *Name)
{
    std::string_view name = Name ? Name : "<NULL>";
    auto &records = Data().Records;
    auto found = records.find(name);
    if (found != records.end())
        return found->second;
    return records.emplace(std::string(name), ProfileRecord{}).first->second;
}

bool Profile_SwitchActive() { return (tvxi_Session_Flags & kFlagsAllProfile) != 0; }

void Profile_Disable() { tvxi_Session_Flags &= ~kFlagsAllProfile; }

void Profile_Reset()
{
    ProfileData &data = Data();
    data.StackPtr = 0;
    for (auto &entry : data.Records)
        entry.second.Depth = 0;
}

void Profile_Fail(const char *Text)
{
    tvxi_Message_Send(TVX_SEVERITY_FATAL, TVX_MSGTYPE_OTHER, 0, 0, TVX_MODEL_NONE, Text);
    Profile_Disable();
}

void Profile_WriteReport(FILE *File)
{
    const ProfileData &data = Data();
    std::time_t now = std::time(nullptr);
    std::fprintf(File, "## Profile Data:\n");
    std::fprintf(File, "## @(#) File Generated: %s\n\n", std::ctime(&now));
    std::fprintf(File, "Number of Unique Function Calls: %zu\n", data.Records.size());
    std::fprintf(File, "Total Number of Function Calls:  %" PRIu64 "\n", data.TotalCalls);
    std::fprintf(File, "Total Seconds:                   %3.2f\n",
                 static_cast<double>(data.TotalTicks) / kTicksPerSecond);
    std::fprintf(File, "\n\n%-8s  %-9s  %-6s  %-s\n", "%Time:", "Seconds:", "#Calls:", "Name:");
    for (const auto &[name, record] : data.Records) {
        const double ticks = static_cast<double>(record.Ticks);
        const double share = data.TotalTicks ? ticks * 100.0 / static_cast<double>(data.TotalTicks) : ticks;
        std::fprintf(File, "%5.1f    ", share);
        std::fprintf(File, "%8.2f  ", ticks / kTicksPerSecond);
        std::fprintf(File, "%8" PRIu64 "   ", record.Calls);
        std::fprintf(File, "%s\n", name.c_str());
    }
}

} // namespace

int tvxi_Profile_Enter(const char *Name)
{
    ProfileData &data = Data();
    ProfileRecord &record = Profile_GetFunc(Name);
    ++record.Depth;
    ++record.Calls;
    ++data.TotalCalls;
    if (data.StackPtr == kStackSize) {
        Profile_Fail("Profile stack overflow; Profiling services disabled.\n");
        return 0;
    }
    data.Stack[data.StackPtr++] = Profile_Clock();
    return 1;
}

void tvxi_Profile_Exit(const char *Name)
{
    ProfileData &data = Data();
    if (data.StackPtr == 0)
        return;
    const uint64_t now = Profile_Clock();
    ProfileRecord &record = Profile_GetFunc(Name);
    if (record.Depth > 0)
        --record.Depth;
    const uint64_t start = data.Stack[--data.StackPtr];
    const uint64_t elapsed = now >= start ? now - start : 0;
    // A recursive function counts its outermost call only, and nested calls are not
    // counted twice in the total.
    if (record.Depth == 0)
        record.Ticks += elapsed;
    if (data.StackPtr == 0)
        data.TotalTicks += elapsed;
}

void tvxi_Profile_EndService()
{
    if (Profile_SwitchActive() && Data().StackPtr != 0)
        Profile_Fail("Profile stack is not empty; unmatched profile blocks.\n"
                     "Profiling disabled; output will not be produced.\n");
    if (Profile_SwitchActive()) {
        if (FILE *file = tvxi_Standards_CreateFile(kReportFileName)) {
            Profile_WriteReport(file);
            std::fclose(file);
        } else {
            Profile_Fail("Unable to open the profile output file.\n"
                         "Profiling disabled; output will not be produced.\n");
        }
    }
    Profile_Disable();
}

void tvxi_Profile_SetFlags(uint32_t Flags)
{
    const bool wasActive = Profile_SwitchActive();
    tvxi_Session_Flags = Flags;
    if (!wasActive && Profile_SwitchActive())
        Profile_Reset();
}
