// subs_fmodel: the string records that function models exchange with their callers
// (the UnpackString and PackString callbacks of tvx_fmodel.h).
#ifndef TAVRE_SUBS_FMODEL_H
#define TAVRE_SUBS_FMODEL_H

#include <cstdint>

// Splits text at ";" into count parts, each copied into a buffer of partSize bytes (cut
// to fit, always terminated); a count of 1 takes the whole text, ";" and all.  False when
// the text has another number of parts: the first count of them are copied all the same.
// A null text reads as empty; null part buffers are skipped.
bool subs_fm_unpack(const char *text, uint32_t count, char *const *parts, uint32_t partSize) noexcept;

// Joins count parts with ";" into buffer (size bytes, always terminated when size is not
// 0); false when the text had to be cut.  A null part reads as empty.
bool subs_fm_pack(const char *const *parts, uint32_t count, char *buffer, uint32_t size) noexcept;

#endif
