// The string records of function models: splitting at ";" and joining, always within the
// caller's buffers.

#include "subs_fmodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The result tells whether the text held exactly the parts asked for, not whether they fitted:
// "abcdef" cut to "abc" in 4 bytes still gives true. With a count of 1 nothing is split, and a
// buffer without a part stays untouched.
TEST(SubsFmodel, UnpackSplitsAtSemicolonsIntoBoundedParts)
{
    struct Case {
        const char *what;
        const char *text;
        uint32_t count;
        uint32_t partSize;
        bool whole;
        std::vector<std::string> parts; // what the buffers hold afterwards
    };
    const Case cases[] = {
        {"three parts", "a;bc;", 3, 8, true, {"a", "bc", ""}},
        {"one part is the whole text", "a;b;c", 1, 8, true, {"a;b;c"}},
        {"fewer parts than asked", "a;b", 3, 8, false, {"a", "b", "-"}},
        {"more parts than asked: the first ones", "a;b;c;d", 2, 8, false, {"a", "b"}},
        {"parts cut to their buffers", "abcdef;gh", 2, 4, true, {"abc", "gh"}},
        {"a null text is one empty part", nullptr, 1, 8, true, {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each buffer has exactly partSize bytes. The pointers taken below stay valid because
        // storage is not resized afterwards.
        std::vector<std::string> storage(c.parts.size(), std::string(c.partSize, '-'));
        std::vector<char *> buffers;
        for (std::string &s : storage) {
            s[1] = '\0'; // "-": a part not written stays so
            buffers.push_back(s.data());
        }
        EXPECT_EQ(subs_fm_unpack(c.text, c.count, buffers.data(), c.partSize), c.whole);
        for (size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_STREQ(buffers[i], c.parts[i].c_str()) << "part " << i;
    }
}

// "ab;;cd" is six characters, so 7 bytes hold it with its terminator. With 6 the last character
// goes, and with 3 only "ab" is left, still terminated. A null part counts as an empty one, which
// gives "x;".
TEST(SubsFmodel, PackJoinsWithSemicolonsAndSaysWhenItCut)
{
    const char *const parts[] = {"ab", "", "cd"};
    char buffer[8];
    EXPECT_TRUE(subs_fm_pack(parts, 3, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "ab;;cd");
    EXPECT_TRUE(subs_fm_pack(parts, 3, buffer, 7)) << "exactly fits with its terminator";
    EXPECT_FALSE(subs_fm_pack(parts, 3, buffer, 6));
    EXPECT_STREQ(buffer, "ab;;c");
    EXPECT_FALSE(subs_fm_pack(parts, 3, buffer, 3));
    EXPECT_STREQ(buffer, "ab");
    const char *const withNull[] = {"x", nullptr};
    EXPECT_TRUE(subs_fm_pack(withNull, 2, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "x;");
}

} // namespace
