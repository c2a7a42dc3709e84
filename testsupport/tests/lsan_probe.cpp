// Drops memory it allocated, for the tests that LeakSanitizer is on in the sanitizer
// build (ASAN_OPTIONS=detect_leaks=0 would let it end silently).
//
//   lsan_probe        drops the blocks and exits with 0: the leak report follows.
//   lsan_probe fork   a forked child drops them and exits with 1, as a death test's child
//                     ends; the parent prints the child's exit status, which must be
//                     LeakSanitizer's own (exitcode=23), not the 1 that ASan's default
//                     exit code would leave unchanged.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void *volatile last;

// Allocates blocks and keeps no pointer to them; a register or stack slot may still
// hold the last one, the others are lost.
__attribute__((noinline)) void drop(int count)
{
    for (int i = 0; i < count; ++i)
        last = std::malloc(48);
    last = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "fork") == 0) {
        std::fflush(stdout);
        pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 2;
        }
        if (child == 0) {
            drop(16);
            std::exit(1);
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            std::puts("child did not exit");
            return 2;
        }
        std::printf("child exit status %d\n", WEXITSTATUS(status));
        return 0;
    }
    drop(16);
    std::puts("dropped 16 blocks of 48 bytes");
    return 0;
}
