# Top-level commands.  `make demo` and `make test` each do all set-up on a fresh
# Debian 12 machine (as root): install what is missing, build, then run.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-release
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build test test-asan fuzz-smoke demo bench clean

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest -j$(JOBS) --output-on-failure --timeout 300

# The same tests under AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer,
# with four times the plain build's time-outs (cmake/Tavre.cmake scales those the tests
# set themselves).
# scripts/lsan-suppressions.txt lists the leaks of the X and Motif libraries that are
# not reported; the test programs of the sanitizer build name it themselves, the
# variables here reach every other program the tests start.
ASAN_OPTIONS_TEST ?= detect_leaks=1:allocator_may_return_null=1
LSAN_OPTIONS_TEST ?= exitcode=23:suppressions=$(CURDIR)/scripts/lsan-suppressions.txt
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAVRE_SANITIZE=ON -DTAVRE_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=$(ASAN_OPTIONS_TEST) LSAN_OPTIONS=$(LSAN_OPTIONS_TEST) \
		ctest -j$(JOBS) --output-on-failure --timeout 1200

# A short run of every libFuzzer target.
fuzz-smoke: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTAVRE_FUZZ=ON -DTAVRE_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzzers
	./scripts/fuzz-smoke.sh $(FUZZ_BUILD)

# Builds only what the demo runs: libtavre, kt51 and the example host.
demo: configure
	cmake --build $(BUILD) -j$(JOBS) --target demo
	./scripts/demo.sh $(BUILD)

# Benchmarks measure a Release build of their own.
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTAVRE_BENCH=ON $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j$(JOBS)
	./scripts/bench.sh $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) demo-library
