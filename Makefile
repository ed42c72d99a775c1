# make run   - install what is missing, build, start Orbel
# make test  - the same build, then every test headless
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: all deps configure build run test clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache; \
	else \
	  cmake -S . -B $(BUILD_DIR) > /dev/null; \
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
	@scripts/run-tests $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
