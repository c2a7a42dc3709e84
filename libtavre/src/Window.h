// Window: the windows of a model.
#ifndef TAVRE_WINDOW_H
#define TAVRE_WINDOW_H

#include <cstdint>
#include <string>
#include <vector>

// The widest window a model can mean: a "Width" above it, like -2 or a failed read, is no
// width, so that no loop ever walks a width the model did not mean.
constexpr uint32_t kWindowMaxWidth = 65536;

// Appends the windows section of the status report of model ModelId to Lines: a heading,
// one line per window (in status mode with the value of each scalar window) and, when the
// model does not report window values, a closing line.  Nothing when the model cannot say
// how many windows it has or has none.
void tvxi_Window_Report(uint32_t ModelId, std::vector<std::string> &Lines);

// A value of Width logic values (element 0 is bit 0) in hexadecimal digits, the most
// significant first: a digit with an unknown bit is "X"; one whose bits are all high
// impedance is "Z", one where only some are is "X".  Codes above 8 read as unknown.
std::string tvxi_Window_LogicValToStr(const uint32_t *Values, uint32_t Width);

#endif
