// The inputs of the kt51_restore fuzzer: save sets of kt51 instances in known states,
// and the two input forms that turn fuzz bytes into save sets handed to
// tvk_Model_Restore.
//
// An input begins with a scenario byte and a form byte.  In the raw form the rest holds
// the sets themselves: a count byte, then per set a presence byte, a 32-bit little-endian
// size and the bytes.  In the edit form the rest is a list of edits applied to the saved
// sets of the scenario, so that every input starts from sets that the restore accepts
// and reaches past its first checks.
#ifndef KT51_FUZZ_RESTORE_CASES_H
#define KT51_FUZZ_RESTORE_CASES_H

#include "kt51_entry_model.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kt51restore {

using kt51host::SaveSets;

/* kt51 bound once to the fake services. */
const kt51host::Kt51Entries &entries();

/* The save sets an instance hands out now. */
SaveSets saveOf(void *modelData);

/* What an instance reports over 100 ns from where it stands, driven on its own: the
 * clock toggling every 5 ns, an evaluation every 2.5 ns. */
std::string runAlone(void *modelData, uint32_t modelId);

/* An instance's save sets, and what the instance reported when run alone right after
 * the save (empty where it did not run alone). */
struct Scenario {
    SaveSets sets;
    std::string after;
};

/* Instances in five states: created only; initialised with two attributes set; run to
 * 100 ns; run past its HALT; the second of two instances run together to 150 ns.  Made
 * at the first call, every instance released again. */
constexpr unsigned kScenarioCount = 5;
const Scenario &scenario(unsigned index);

enum : uint8_t { kFormEdits = 0, kFormRaw = 1 };

/* The sets an input stands for. */
SaveSets decode(const uint8_t *data, size_t size);
/* The raw-form input of `sets`. */
std::vector<uint8_t> encodeRaw(unsigned scenarioIndex, const SaveSets &sets);

/* Edit codes of the edit form: the code byte, a 16-bit offset into set 0 (taken modulo
 * its size) and what the code takes. */
enum : uint8_t {
    kEditByte,     /* one byte: the new value */
    kEditWord,     /* four bytes: the new 32-bit value */
    kEditAdd,      /* one signed byte added to the 32-bit value */
    kEditLong,     /* eight bytes: the new 64-bit value */
    kEditTruncate, /* nothing: set 0 ends at the offset */
    kEditInsert,   /* a count byte (up to 15) and that many bytes */
    kEditErase,    /* a count byte (up to 15) */
    kEditSet,      /* set (offset modulo the count), kind byte: 0 absent, 1 text, 2 text
                      without its terminator; a length byte and the text; set count for a
                      set index past the end */
    kEditCodes
};

} // namespace kt51restore

#endif
