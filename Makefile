# The two commands: `make run` (install, build, run the demo game) and `make test` (install, build, run every test,
# then the sanitizer build of the tests and the ThreadSanitizer build of the threaded suites).
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# libFuzzer's own default lets one input run for 1200 s; an input that takes this long is a hang worth a report.
FUZZ_INPUT_TIMEOUT ?= 10
CMAKE_GENERATOR ?= Ninja

.PHONY: all deps configure build run test unit-test asan-test tsan-test fuzz bench clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# In a window when a display exists; else headless through kvplay, with a few frames written into $(BUILD)/.
run: build
	@bash scripts/run-demo.sh $(BUILD)

unit-test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# LeakSanitizer's exit-time tracer crashes on the state the Mesa GL driver leaves behind (a failure of the tool, not a
# leak), so the GL-backed cases (named Backends/...) run with AddressSanitizer and UBSan but without the leak check.
# The runtime's record of dynamically allocated thread-local blocks guesses their bounds from a header an old C library
# put before them: a block that lands 16 bytes into a page gets a made-up range, and the leak check's tracer crashes
# scanning it. Without that record the blocks are still scanned, as heap the C library's per-thread tables point to.
ASAN_COMMON = abort_on_error=0:intercept_tls_get_addr=0
# Mesa's software Vulkan driver makes a 128-byte table about the processor once and never frees it (seen on an AMD
# machine). The Vulkan loader unloads the driver when the last instance goes, and the pointer to the table goes with
# it, so the leak check reports the table as lost in every process that looked for a Vulkan device. Kept loaded for the
# whole process, as the driver is while a game runs, the table stays reachable. A preloaded library comes before the
# sanitizer's runtime in the load order, which the runtime would otherwise refuse; the programs the tests start (the X
# server, the shell) get the driver loaded and nothing else.
LVP_DRIVER = $(wildcard /usr/lib/$(shell gcc -dumpmachine)/libvulkan_lvp.so)
ASAN_LEAK_PRELOAD = $(if $(LVP_DRIVER),LD_PRELOAD=$(LVP_DRIVER))
asan-test: deps
	@cmake -S . -B $(ASAN_BUILD) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0:$(ASAN_COMMON) UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -R '^Backends/'
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:$(ASAN_COMMON) UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(ASAN_LEAK_PRELOAD) ctest --output-on-failure -j $(JOBS) --timeout 900 -E '^Backends/'

# The suites whose code runs on several threads (the async primitives, content loading, media decoding, text
# rasterising), under ThreadSanitizer. Only the driver and FFmpeg, which are not instrumented, are suppressed:
# see scripts/tsan.supp.
TSAN_ASYNC_SUITES = AutoResetEvent.*:BytePipe.*:Channel.*:ManualResetEvent.*:TaskCompletionSource.*:ThreadPool.*
tsan-test: deps
	@cmake -S . -B $(TSAN_BUILD) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_TSAN=ON -DKV_BENCH=OFF >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_platform test_content test_media test_text
	@set -e; export TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan.supp halt_on_error=1 second_deadlock_stack=1"; \
	  $(TSAN_BUILD)/bin/test_platform --gtest_filter='$(TSAN_ASYNC_SUITES)' --gtest_brief=1; \
	  for t in content media text; do $(TSAN_BUILD)/bin/test_$$t --gtest_brief=1; done

test: unit-test asan-test tsan-test

# Runs every fuzz target for FUZZ_SECONDS; crashes are written to tests/fixtures/fuzz/<target>/.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DKV_FUZZ=ON -DKV_TESTS=ON -DKV_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	@set -e; for t in $(FUZZ_BUILD)/bin/fuzz_*; do \
	  name=$$(basename $$t); corpus=tests/fixtures/fuzz/$${name#fuzz_}; mkdir -p $$corpus $(FUZZ_BUILD)/corpus/$$name; \
	  echo "fuzz: $$name for $(FUZZ_SECONDS)s"; \
	  $$t -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_INPUT_TIMEOUT) -artifact_prefix=$$corpus/ \
	    $(FUZZ_BUILD)/corpus/$$name $$corpus; \
	done

bench: build
	@set -e; for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
