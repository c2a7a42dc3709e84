// Fuzz target of the output lines of child programs: the input is what a program prints
// (its first byte chooses the line length at which the helper cuts a line), printed by a
// real child (/bin/cat) through the one child-process helper, then through the
// installer's and the export's runs, which hand each line on as a message.
//
// What must hold: the helper's lines put together are exactly what the program printed,
// none is empty or longer than the cut length, and each one but the last ends with a
// line break or is cut at full length; the installer's and the export's messages carry
// no more than the program printed.

#include "dreller_utils.h"
#include "kelinstall.h"
#include "kelinstall_internal.h"
#include "subs_child.h"
#include "scratch_dir.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

const ScratchDir &scratch()
{
    static const ScratchDir made{"child-lines-fuzz"};
    return made;
}

std::string &messages()
{
    static std::string text;
    return text;
}

void collect(int, const char *text) { messages() += text; }

// The lines of the helper, checked against what the program printed.
void check_helper_lines(const std::string &printed, std::size_t max_line)
{
    SubsChildCommand command;
    command.program = "/bin/cat";
    command.arguments = {"cat"};
    command.input = SubsChildInput::Feed;
    command.input_data = printed;
    std::vector<std::string> lines;
    SubsChildWatch watch;
    watch.max_line = max_line;
    watch.on_line = [&](const std::string &line) { lines.push_back(line); };
    const SubsChildResult result = subs_child_run(command, watch);
    require(result.started && result.exited && result.code == 0);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        require(!line.empty() && line.size() <= max_line);
        if (i + 1 < lines.size())
            require(line.back() == '\n' || line.size() == max_line);
        joined += line;
    }
    require(joined == printed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t max_line = 1 + data[0] % 64;
    const std::string printed(reinterpret_cast<const char *>(data + 1), size - 1);
    check_helper_lines(printed, max_line);
    check_helper_lines(printed, 1023);

    const std::string file = scratch().Path() + "/printed";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << printed;

    // The installer's run of a program (unzip, the post-install program) reports each line.
    messages().clear();
    Kep_MessageHandler = collect;
    Kepu_run run = Kepu_exec("/bin/cat", {"cat", file});
    require(run.child.started);
    require(messages().size() <= printed.size() + 1024);

    // The export's run of zip or unzip.
    messages().clear();
    drell_set_output([](const char *text) { messages() += text; });
    DrellRun drell = drell_run("/bin/cat", {"cat", file}, scratch().Path());
    require(drell.ok());
    require(messages().size() <= 2 * printed.size() + 1);
    return 0;
}
