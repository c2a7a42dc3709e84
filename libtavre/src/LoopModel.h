// LoopModel: the model the evaluation loop reached last.
//
// While nothing watches the loop (debug, statistics, trace and profile all off), the
// loop's fast paths remember the id, the instance data, the two entries the loop calls
// and the Loop block of the model they last found in use, and a later call for the same
// id is served at once: one comparison in place of the flag test and the look-up of the
// record, and the model's entry called straight from here rather than through the record
// and its entry vector, a chain of three loads before the call.  A host evaluates a model
// and then asks for its events, so nearly every call of the loop is for the model it
// reached last.
//
// Whatever could make the remembered answer wrong forgets it: every change of the flag
// word (Flags.h), every record that leaves use or is replaced, every move or release of
// the table, and every change of a model's instance data, entry vector or its entries.
// Code that takes a record out of use, moves the records, puts a table of its own in
// place, or changes what a record's calls reach calls tvxi_Model_ForgetLoopModel.  The id
// is kept in a 64-bit word, so that the forgotten state is a value that no 32-bit id
// equals.
#ifndef TAVRE_LOOPMODEL_H
#define TAVRE_LOOPMODEL_H

#include <cstdint>

#include "tvk.h"

struct ModelLoop;

// One cache line: the fast paths read nothing else of the model.
struct alignas(64) LoopModel {
    uint64_t Id;                              // the model's id, or kNoLoopModel
    void *ModelData;                          // its instance data
    tvk_Model_SetPortValues_fn SetPortValues; // its two loop entries, as its entry
    tvk_Model_Evaluate_fn Evaluate;           // vector holds them
    ModelLoop *Loop;                          // its Loop block
};

constexpr uint64_t kNoLoopModel = uint64_t{1} << 32;

// Hidden at the declaration, for the fast paths (see tvxi_Session_Flags).
[[gnu::visibility("hidden")]] extern LoopModel tvxi_LoopModel;

inline void tvxi_Model_ForgetLoopModel() { tvxi_LoopModel.Id = kNoLoopModel; }

#endif
