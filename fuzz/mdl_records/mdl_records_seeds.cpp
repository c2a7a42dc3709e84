// Writes the seed corpus of the mdl_records fuzzer into the directory named by its
// argument: description files of the test model in the forms the reader takes (and some
// it refuses), each after the byte that chooses the application type (0 logic, 1 fault,
// 2 general, 3 timing).

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
        return 2;
    }
    const std::string mlb = "%MLB LFGT tmodel01000.so vx_tmodel01000 0\n";
    const struct {
        const char *Name;
        char Type;
        std::string Text;
    } seeds[] = {
        {"usual", 0, "%MOD tmodel 01000 tmodel\n" + mlb},
        {"fault-loader", 1, "# a comment\n%MOD tmodel 01000 tmodel\n%LLB F loader.so vx_loader 0\n" + mlb},
        {"crlf-continued", 2, "%MOD tmodel \\\r\n 01000 tmodel\r\n%MLB G tmodel01000.so \\\n vx_tmodel01000 0\r\n"},
        {"two-libraries", 3, "%MOD tmodel 01000\n%MLB T other.so vx_other 0\n" + mlb},
        {"wrong-letters", 0, "%MOD tmodel 01000\n%MLB FG tmodel01000.so vx_tmodel01000 0\n"},
        {"bad-counts", 0, "%MOD tmodel\n%MLB L tmodel01000.so vx_tmodel01000\n%MLB L a b c d e\n" + mlb},
        {"path-in-library", 0, "%MOD tmodel 01000\n%MLB L ../x86_linux/tmodel01000.so vx_tmodel01000 0\n"},
        {"foreign-symbol", 0, "%MOD tmodel 01000\n%MLB L tmodel01000.so dlopen 0\n"},
    };
    for (const auto &seed : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + seed.Name, std::ios::binary | std::ios::trunc);
        out.put(seed.Type);
        out << seed.Text;
    }
    return 0;
}
