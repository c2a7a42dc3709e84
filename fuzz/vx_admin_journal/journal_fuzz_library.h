// The library that the journal fuzzer finishes its input in, and that its seeds name.
//
// kt51 in three versions with its configuration file, cache and version-data file; a
// versioned support program in lib/; the lock; two links an administrator made that lead
// out of the library (doc/shared to the canary tree beside it, models/up to the library's
// parent); and the stage of a dead run holding the files its journal renames into place.
#ifndef TAVRE_FUZZ_JOURNAL_LIBRARY_H
#define TAVRE_FUZZ_JOURNAL_LIBRARY_H

namespace fuzz_journal {

// Every "@CANARY@" of an input stands for the absolute path of the canary tree beside the
// library, so that absolute names can aim at it.
constexpr const char kCanaryToken[] = "@CANARY@";

// The stage of the dead run, below the root.
constexpr const char kStage[] = "data/.tavre-stage.fuzz00";

// The staged files by name, and what each holds.
struct StagedFile {
    const char *name;
    const char *text;
};
constexpr StagedFile kStaged[] = {
    {"1.x86_linux.kvl", "%PLT x86_linux\n%MOD kt51 01002\n"},
    {"2.vx_toc.dat", "staged cache\n"},
    {"3.kt5101003.mdl", "%MOD kt51 01003\n%MLB LFGT kt51.so vx_kt5101000 0\n"},
    {"4.x86_linuxtavre01001.kvd", "%PLT x86_linux\n%MOD kellib 01001\n"},
    {"5.x86_linuxAbCdEf.kvl", "%PLT x86_linux\n%MOD kt51 01000\n%MOD kt51 01001\n%MOD kt51 01002\n"},
};

}  // namespace fuzz_journal

#endif
