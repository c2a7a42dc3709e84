// admin.cpp - main of the administration tool vx_admin.
//
// Runs the start-up and the command line (cmdline.cpp).  A batch verb has already done
// its work when check_args returns, and its status ends the process here.  Without a
// verb the tool opens its main window; this build has none yet, and says so.

#include <cstdio>
#include <exception>

#include "cmdline.h"
#include "messages.h"

int main(int argc, char **argv)
{
    try {
        CommandLineResult result = admin_startup(argc, argv);
        if (!result.start_window)
            return result.status;
        tarn_message(0, "\nError: The graphical interface is not available in this version of vx_admin.\n"
                        "Run vx_admin -help for the batch verbs.\n\n");
        return VX_STATUS_NOT_AVAILABLE;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "vx_admin: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "vx_admin: unexpected failure\n");
    }
    return 1;
}
