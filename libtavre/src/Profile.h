// Profile: call counts and processor time per function, written to kvl_prof.out.
#ifndef TAVRE_PROFILE_H
#define TAVRE_PROFILE_H

#include <cstdint>

// Starts the profile block of a call of Name: counts the call and pushes its start time.
// 1 when a start time was pushed (the frame then closes the block at exit); 0 when the
// stack was full, which also switches profiling off.
int tvxi_Profile_Enter(const char *Name);
// Ends the profile block of Name opened by the last successful tvxi_Profile_Enter.
void tvxi_Profile_Exit(const char *Name);
// Writes the report and switches profiling off (end of the outermost session).
void tvxi_Profile_EndService();

// Sets the session flag word to Flags.  When this switches profiling on (no profile bit
// set before, one set after), the stack and every depth start afresh, so that blocks
// left open by an earlier overflow or switch-off do not unbalance the new profile.
void tvxi_Profile_SetFlags(uint32_t Flags);

#endif
