// Profile: call counts and processor time per function, written to kvl_prof.out.
#ifndef TAVRE_PROFILE_H
#define TAVRE_PROFILE_H

// Starts and ends the profile block of a call of Name.
void tvxi_Profile_Enter(const char *Name);
void tvxi_Profile_Exit(const char *Name);
// Writes the report and switches profiling off (end of the outermost session).
void tvxi_Profile_EndService();

#endif
