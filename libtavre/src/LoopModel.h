// LoopModel: the model the evaluation loop reached last.
//
// While nothing watches the loop (debug, statistics, trace and profile all off), the
// loop's fast paths remember the id, the record and the Loop block of the model they last
// found in use, and a later call for the same id is served at once: one comparison in
// place of the flag test and the look-up of the record.  A host evaluates a model and then asks
// for its events, so nearly every call of the loop is for the model it reached last.
//
// Whatever could make the remembered answer wrong forgets it: every change of the flag
// word (Flags.h), every record that leaves use or is replaced, and every move or release
// of the table.  Code that takes a record out of use, moves the records, or puts a table
// of its own in place calls tvxi_Model_ForgetLoopModel.  The id is kept in a 64-bit word, so that the
// forgotten state is a value that no 32-bit id equals.
#ifndef TAVRE_LOOPMODEL_H
#define TAVRE_LOOPMODEL_H

#include <cstdint>

struct ModelLoop;
struct ModelRecord;

struct LoopModel {
    uint64_t Id;          // the model's id, or kNoLoopModel
    ModelRecord *Record;  // its record
    ModelLoop *Loop;      // its Loop block
};

constexpr uint64_t kNoLoopModel = uint64_t{1} << 32;

// Hidden at the declaration, for the fast paths (see tvxi_Session_Flags).
[[gnu::visibility("hidden")]] extern LoopModel tvxi_LoopModel;

inline void tvxi_Model_ForgetLoopModel() { tvxi_LoopModel.Id = kNoLoopModel; }

#endif
