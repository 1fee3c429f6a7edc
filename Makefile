# The two commands: `make run` (install, build, run the demo game) and `make test` (install, build, run every test,
# then the sanitizer build of the tests).
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
CMAKE_GENERATOR ?= Ninja

.PHONY: all deps configure build run test unit-test asan-test fuzz bench clean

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
asan-test: deps
	@cmake -S . -B $(ASAN_BUILD) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -R '^Backends/'
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900 -E '^Backends/'

test: unit-test asan-test

# Runs every fuzz target for FUZZ_SECONDS; crashes are written to tests/fixtures/fuzz/<target>/.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G $(CMAKE_GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DKV_FUZZ=ON -DKV_TESTS=ON -DKV_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	@set -e; for t in $(FUZZ_BUILD)/bin/fuzz_*; do \
	  name=$$(basename $$t); corpus=tests/fixtures/fuzz/$${name#fuzz_}; mkdir -p $$corpus $(FUZZ_BUILD)/corpus/$$name; \
	  echo "fuzz: $$name for $(FUZZ_SECONDS)s"; \
	  $$t -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$$corpus/ $(FUZZ_BUILD)/corpus/$$name $$corpus; \
	done

bench: build
	@set -e; for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
