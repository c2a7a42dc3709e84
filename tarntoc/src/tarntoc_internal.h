// tarntoc_internal.h: what the interface module (tarntoc.cpp) offers the other catalogue
// modules: sending a message, the trace lines of a call, and the guard that keeps C++
// exceptions inside the C interface.
#ifndef TARNTOC_INTERNAL_H
#define TARNTOC_INTERNAL_H

#include <new>

#include "tarntoc.h"

// Formats a message and sends it to the message handler.  Nothing is formatted while
// the default handler, which ignores every text, is installed.  Never throws.
void Tarntoc_message(int level, const char *format, ...) noexcept __attribute__((format(printf, 2, 3)));

// Trace of one call: "---> name" at entry and "<--- name (errno)" at exit for interface
// calls, ">>>> " and "<<<< " for internal steps.  An interface call also clears
// tarntoc_errno at entry.
class Tarntoc_trace {
public:
    enum Kind { Interface, Step };
    explicit Tarntoc_trace(const char *name, Kind kind = Interface);
    ~Tarntoc_trace();
    Tarntoc_trace(const Tarntoc_trace &) = delete;
    Tarntoc_trace &operator=(const Tarntoc_trace &) = delete;

private:
    const char *name_;
    Kind kind_;
};

// Runs the body of an interface call.  Exhausted memory takes the allocator's fatal path
// (which ends the process unless a test replaced it); any other exception is error 19.
// Either way the call then answers `failed`.
void Tarntoc_guard_failed(bool out_of_memory);
template <class Result, class Body>
Result Tarntoc_guard(Result failed, Body &&body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        Tarntoc_guard_failed(true);
    } catch (...) {
        Tarntoc_guard_failed(false);
    }
    return failed;
}

#endif
