// Writes the seed corpus of the post_data fuzzer into the directory named by its argument.
// A seed is: the model type pick, the two instances' instance-id picks, the trace byte,
// then posts.  A post by id is an odd byte (bits 1-3 the id pick), a destination word and
// a record; a post by destination is an even byte (bits 1-2 the session), a destination
// pick (below 0x40 a slot, 0x80 and up an instance id) and a record.  A record is eight
// control words, the counts of integers and logic values, the values, a text byte and the
// text up to a newline.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Word(std::vector<unsigned char> &Out, unsigned Value)
{
    for (int i = 0; i < 4; ++i)
        Out.push_back(static_cast<unsigned char>(Value >> (8 * i)));
}

void Record(std::vector<unsigned char> &Out, unsigned Integers, unsigned Logic, const std::string &Text)
{
    for (int i = 0; i < 8; ++i)
        Word(Out, 100 + i);
    Out.push_back(static_cast<unsigned char>(Integers));
    Out.push_back(static_cast<unsigned char>(Logic));
    for (unsigned i = 0; i < Integers; ++i)
        Word(Out, i * 3);
    for (unsigned i = 0; i < Logic; ++i)
        Out.push_back(static_cast<unsigned char>(i % 9));
    Out.push_back(Text.size() > 40 ? 0x80 : 0);
    Out.insert(Out.end(), Text.begin(), Text.end());
    Out.push_back('\n');
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
        return 2;
    }
    std::vector<std::pair<std::string, std::vector<unsigned char>>> seeds;
    {
        std::vector<unsigned char> s = {0, 0, 1, 0};
        s.push_back(1); // to model 0
        Word(s, 0);
        Record(s, 3, 2, "hello");
        s.push_back(0); // to slot 2, kwelm_model
        s.push_back(2);
        Record(s, 1, 0, "slot");
        s.push_back(0); // instance id 5
        s.push_back(0x85);
        Record(s, 0, 4, std::string(300, 't'));
        seeds.emplace_back("by-id-slot-instance", s);
    }
    {
        std::vector<unsigned char> s = {1, 2, 0, 1};
        s.push_back(0); // slot 0 has no model
        s.push_back(0);
        Record(s, 0, 0, "");
        s.push_back(2); // an unknown session
        s.push_back(4);
        Record(s, 2, 2, "x");
        s.push_back(1 | 6); // a bad model id
        Word(s, 7);
        Record(s, 64, 64, "full");
        seeds.emplace_back("refusals-traced", s);
    }
    for (const auto &[name, bytes] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
