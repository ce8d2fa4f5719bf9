# Front door for players and CI. `make run` builds and starts Ondrel from the build
# folder (where its data lives); `make check` builds and runs every test twice: a
# normal build and one under AddressSanitizer and UndefinedBehaviorSanitizer.
# `make install` installs under /usr/local (PREFIX=DIR for another place); `make package`
# writes the Debian package build/ondrel_<version>_<arch>.deb.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CTEST_FLAGS ?= --output-on-failure -j$(JOBS) --timeout 300

.PHONY: all build asan run check test test-asan bench install package clean

# The generated pictures and sounds, when this tree has their recipes.
RUN_DATA_TARGETS := $(if $(wildcard cmake/Assets.cmake),ondrel_assets)

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DONDREL_SANITIZE=ON -DONDREL_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j$(JOBS)

# Only what a player needs: the program, its data and the board simulator, not the
# test programs and benchmarks.
run:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS) --target ondrel ondrel_locales $(RUN_DATA_TARGETS) board_simulator
	cd $(BUILD) && ./ondrel $(ARGS)

test: build
	cd $(BUILD) && ctest $(CTEST_FLAGS)

test-asan: asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest $(CTEST_FLAGS)

check: test test-asan

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

package: build
	cmake --build $(BUILD) --target package

bench: build
	for b in $(BUILD)/bench/*_bench; do $$b; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
