// Writes the seed corpus of the kvl_env fuzzer into the directory named by its argument.
// Each variable is a shape byte (low 2 bits 0: unset; bits 2-3: elements - 1; bits 4-5:
// the separator) and a pick byte per element (an index into the fuzzer's vocabulary: 0
// the tree's root, 2 the root with blanks, 3 through "..", 5 its models directory, 8 a
// search directory, 9 and 10 configuration files, 11 a missing one; 0xF0 and up free text
// to the next newline).

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
        return 2;
    }
    const std::vector<std::pair<const char *, std::vector<unsigned char>>> seeds = {
        {"root-only", {1, 0, 0, 0}},
        {"all-three", {1, 0, 1 | 4, 8, 5, 1 | 4 | 0x10, 9, 10}},
        {"decorated-root", {1, 2, 1 | 8 | 0x20, 8, 13, 6, 1 | 4 | 0x30, 11, 12}},
        {"through-dots", {1, 3, 0, 1, 10}},
        {"no-home", {0, 1, 8, 1, 9}},
        {"free-text", {1 | 4, 0, 0xF0, ' ', ':', 'x', '\n', 1, 0xF1, 'a', '.', 'k', 'v', 'l', '\n', 0}},
    };
    for (const auto &[name, bytes] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
