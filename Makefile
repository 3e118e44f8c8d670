# Quick start: `make run`, then `make test`.
BUILD     ?= build
ASAN_BUILD ?= build-asan
JOBS      ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# Warnings are errors in CI (CI=true, or MOLDAR_WERROR=ON by hand); a local
# build only reports them. Given neither, a build directory keeps the setting
# it was configured with (a fresh one starts with warnings reported only), so
# `make tidy` or `make test` after a hand-made -DMOLDAR_WERROR=ON configure
# does not turn it off and rebuild everything.
MOLDAR_WERROR ?= $(if $(filter true 1,$(CI)),ON,)
WERROR_FLAG := $(if $(MOLDAR_WERROR),-DMOLDAR_WERROR=$(MOLDAR_WERROR))

.PHONY: all deps configure build run test bench asan-test format format-check tidy clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja $(BUILD)/Makefile: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR_FLAG)

configure: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR_FLAG)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds only what it runs: the program and the demo maker.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target moldar moldar-make-demo
	@scripts/run-demo $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 900

bench: deps
	cmake -S . -B $(BUILD)-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DMOLDAR_BENCH=ON $(WERROR_FLAG)
	cmake --build $(BUILD)-bench -j $(JOBS)
	@scripts/run-bench $(BUILD)-bench

asan-test: | deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DMOLDAR_SANITIZE=ON -DMOLDAR_BENCH=OFF $(WERROR_FLAG)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 1800

FORMAT_FILES = git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'include/*.h'

format: | deps
	$(FORMAT_FILES) | xargs clang-format -i

format-check: | deps
	$(FORMAT_FILES) | xargs clang-format --dry-run -Werror

# The naming checks of .clang-tidy over every source file the build compiles
# (the deliberately broken tree of the layer test aside); fails on any
# finding. The compile database is GCC's: its flags' warnings are the builds'
# business (-w), so only the checks of .clang-tidy speak here. A file this
# build leaves out (the stand-in for server files when libpq is missing, or
# the reverse) has no compile command and is skipped.
TIDY_FILES = git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' | grep -vE '^tests/layers/bad_tree/' | \
	while read -r f; do grep -qF "/$$f\"" $(BUILD)/compile_commands.json && echo "$$f"; done

tidy: configure
	$(TIDY_FILES) | xargs -P $(JOBS) -n 8 clang-tidy -p $(BUILD) --quiet --extra-arg=-w --warnings-as-errors='*'

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(ASAN_BUILD) build-clang
