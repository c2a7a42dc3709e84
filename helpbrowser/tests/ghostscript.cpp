// Ghostscript for the tests; see ghostscript.h.

#include "ghostscript.h"

#include "run_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

GhostscriptResult run_ghostscript(const std::string &document)
{
    {
        // The inner block closes the stream, so the whole document is on disk before gs opens it.
        std::ofstream out("doc.ps", std::ios::binary);
        out << document;
    }
    tavre_test::ProgramResult run = tavre_test::RunProgram(
        {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-sOutputFile=gs.txt", "doc.ps"});
    // Status 127 is taken as a gs that did not start. The failure is recorded here, and the result
    // still goes back to the caller.
    if (run.Status == 127)
        ADD_FAILURE() << "Ghostscript (gs) cannot be started; scripts/install-deps.sh installs it: " << run.Output;
    GhostscriptResult result;
    result.status = run.Status;
    result.errors = run.Output;
    std::ifstream in("gs.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    result.text = text.str();
    return result;
}
