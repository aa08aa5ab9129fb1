# Thin wrapper over CMake. `make test` and `make run` do all set-up on a fresh Debian machine.
BUILD    ?= build
SANITIZE ?=
JOBS     ?= $(shell nproc)
FUZZ_SECONDS ?= 60

ifneq ($(SANITIZE),)
BUILD := build-$(SANITIZE)
endif

.PHONY: setup configure build test run bench fuzz clean

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DKV_SANITIZE=$(SANITIZE) -DKV_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target kv_benchmarks
	@$(BUILD)/bench/kv_bench
	@$(BUILD)/bench/kv_bench_canvas
	@$(BUILD)/bench/kv_app_live
	@$(BUILD)/bench/kv_debugger_live

run: build
	@exec $(BUILD)/app/Kelvanor

# Fuzz targets under clang with libFuzzer and the sanitizers, in build-fuzz/:
# each runs FUZZ_SECONDS seconds (see scripts/fuzz.sh for the other settings).
fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) bash scripts/fuzz.sh

clean:
	@rm -rf build build-address build-thread build-fuzz
