// Writes the seed corpus of the session_restore fuzzer into the directory named by its
// argument: the first byte of a seed is the fuzzer's mode (0 edits of the saved blocks,
// 1 an order of them, 2 blocks of the seed's own bytes).  The blocks are saved by a real
// session, since they carry the current layout of the library's and the model's data.

#include <cstdio>

#include "session_restore.h"

using namespace session_restore;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = fs::absolute(argv[1]).string();
    UseThreeNames();
    const Saved saved = MakeSaved();
    WriteBytes(dir + "/as-saved", Block{0, 0});
    // An edit of the second block's model id field, resealed, and one of a text, not.
    WriteBytes(dir + "/edited", Block{0, 0x02, 1, 0, 30, 0x07, 0, 0, 12, 'X'});
    WriteBytes(dir + "/reordered", Block{1, 2, 0, 1, 1});
    WriteBytes(dir + "/dropped", Block{1, 0, 2});
    Block own{2};
    for (const Block &b : saved.Blocks) {
        own.push_back(static_cast<unsigned char>(b.size() & 0xFF));
        own.push_back(static_cast<unsigned char>(b.size() >> 8));
        own.insert(own.end(), b.begin(), b.end());
    }
    WriteBytes(dir + "/own-bytes", own);
    return 0;
}
