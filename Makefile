# make run   - install what is missing, build, start Orbel
# make test  - the same build, then every test headless
# make sanitize - the build and the whole suite under the address (with leak checking) and
#                 undefined-behaviour sanitizers, in build-sanitize/
# make fuzz     - the fuzz targets under libFuzzer (clang), FUZZ_RUNS inputs each, in build-fuzz/;
#                 new inputs stay in build-fuzz/corpus/, faults land in build-fuzz/findings/
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
FUZZ_RUNS ?= 1000000
FUZZ_TARGETS := record_readers log_redaction relay_frames
# An input of the relay target is up to 512 frames, each read and handled: it runs a fiftieth as many.
FUZZ_RUNS_relay_frames ?= $(shell expr $(FUZZ_RUNS) / 50 + 1)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: all deps configure build run test sanitize fuzz clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache $(CMAKE_ARGS); \
	else \
	  cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS) > /dev/null; \
	fi
	@# moc in an existing build tree misses headers added to the globbed module and test-support sources: rerun it then.
	@files=$$(find lib tests/support -name '*.h' | sort | sha1sum); \
	if [ "$$files" != "$$(cat $(BUILD_DIR)/.lib-headers 2>/dev/null)" ]; then \
	  rm -f $(BUILD_DIR)/lib/orbelapp_autogen/timestamp $(BUILD_DIR)/tests/support/orbel_test_support_autogen/timestamp; \
	  echo "$$files" > $(BUILD_DIR)/.lib-headers; \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/orbel

test: build
	@scripts/check-layers
	@scripts/check-coroutine-lambdas
	@scripts/run-tests $(BUILD_DIR)

sanitize:
	@$(MAKE) --no-print-directory test BUILD_DIR=build-sanitize CMAKE_ARGS=-DORBEL_SANITIZE=ON

fuzz:
	@scripts/install-deps --fuzz
	@if [ ! -f build-fuzz/build.ninja ]; then \
	  cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
	    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DORBEL_FUZZ=ON; \
	fi
	@cmake --build build-fuzz -j $(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	@mkdir -p build-fuzz/findings
	@# The targets' own output (the application's log lines) is dropped; libFuzzer's and the
	@# sanitizers' reports go to standard error.
	@$(foreach t,$(FUZZ_TARGETS), \
	  mkdir -p build-fuzz/corpus/$(t) && \
	  build-fuzz/fuzz/fuzz_$(t) -runs=$(or $(FUZZ_RUNS_$(t)),$(FUZZ_RUNS)) -close_fd_mask=1 \
	    -artifact_prefix=build-fuzz/findings/$(t)- build-fuzz/corpus/$(t) tests/fuzz/corpus/$(t) || exit 1;)

clean:
	rm -rf $(BUILD_DIR)
