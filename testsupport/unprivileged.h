// unprivileged.h - running part of a test as an ordinary user.
//
// Access bits do not bind root, and CI runs the tests as root.  A case that shows what
// the code does when the system refuses access (a file it may not read, a directory it
// may not write) runs through RunUnprivileged: as root, the body runs in a forked child
// that has dropped to uid and gid 65534 (nobody), after the test's working directory
// tree was handed to that user, so the child can do there what the test's own user
// could, except what the access bits forbid.  As any other user, the body simply runs
// in the test's process.
//
// The body uses gtest assertions as anywhere else; the child reports its failures on
// its output and the test fails with it.  Only the body runs in the child: whatever it
// changes in memory is gone when it returns.
#ifndef TAVRE_UNPRIVILEGED_H
#define TAVRE_UNPRIVILEGED_H

#include <functional>

namespace tavre_test {

// The user and group that an unprivileged body runs as.
constexpr unsigned kUnprivilegedId = 65534;

// Runs `body` as an unprivileged user.  False when it could not run at all (the test is
// then failed or skipped with the reason); true when it ran, whatever it asserted.
bool RunUnprivileged(const std::function<void()> &body);

}  // namespace tavre_test

#endif
