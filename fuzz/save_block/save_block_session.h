// The save_block fuzzer's session over the shared library tree with the test model
// (tmodel_session.h), shared by the fuzzer and the program that writes its seed corpus.
#ifndef TAVRE_FUZZ_SAVE_BLOCK_SESSION_H
#define TAVRE_FUZZ_SAVE_BLOCK_SESSION_H

#include "Model.h"
#include "tmodel_session.h"

namespace save_block {

using namespace fuzz_tmodel;

using Block = std::vector<unsigned char>;

// Drains the queue; true when message Code was among the messages.
inline bool DrainMessages(uint32_t Code = 0xFFFFFFFFu) { return DrainHas(Code); }

// A session with one live model, id 0.
inline void BeginWithModel()
{
    Begin();
    if (Create() != 0)
        std::abort();
    Drain();
}

// The save block of the live model 0; empty when the save failed.
inline Block SaveModel()
{
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    tvx_Model_Save(0, 1, &data, &length);
    return data ? Block(data, data + length) : Block{};
}

} // namespace save_block

#endif
