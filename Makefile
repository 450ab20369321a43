# The two set-up commands: `make demo` and `make test`. Each installs what a
# fresh Debian machine lacks, builds, and then runs the demo or every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
DEBIAN_PACKAGES := cmake g++ make libncurses-dev libgtest-dev libvterm-dev pkg-config groff-base
# Where `make install` puts the program; DESTDIR is put before it when set.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps build demo test clean install package screenshots man bench

all: build

deps:
	@./tools/install-deps $(DEBIAN_PACKAGES)

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@mkdir -p $(BUILD)/demo
	@test -f $(BUILD)/demo/TARN.EXE || $(BUILD)/tools/make_sample_tarn --build 1 --out $(BUILD)/demo/TARN.EXE
	@echo "Running huemark on the sample $(BUILD)/demo/TARN.EXE"
	cd $(BUILD)/demo && ../huemark

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The benchmark's figures against their targets (bench/README.md); not a test.
# Options for it go in BENCH_FLAGS, e.g. BENCH_FLAGS="--runs 5 --dump".
BENCH_FLAGS ?=
bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target huemark huemark_bench -j $(JOBS)
	$(BUILD)/bench/huemark_bench $(BENCH_FLAGS)

# The program and its manual page under $(DESTDIR)$(PREFIX).
install: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target huemark -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --component huemark

# A Debian package of the same two files, in $(BUILD)/package.
package: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target huemark -j $(JOBS)
	cd $(BUILD) && cpack -G DEB
	@cd $(BUILD)/package && echo "Package: $$(pwd)/$$(ls -t huemark_*.deb | head -n 1)"

# The pictures in docs/, rendered from whole runs of the program.
screenshots: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target huemark_screenshots -j $(JOBS)
	$(BUILD)/tools/screenshot/huemark_screenshots --out docs

# The manual page as it reads.
man:
	man -l huemark.1

clean:
	rm -rf $(BUILD)

# File fuzzing with libFuzzer, in its own clang build: the bounded run CI
# makes (the file_fuzz_bounded test), then FUZZ_SECONDS more (0: none).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz:
	@./tools/install-deps $(DEBIAN_PACKAGES) clang libclang-rt-dev
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DHUEMARK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) --target file_fuzz -j $(JOBS)
	ctest --test-dir $(FUZZ_BUILD) -R '^file_fuzz_bounded$$' --output-on-failure
	@if [ "$(FUZZ_SECONDS)" -gt 0 ]; then \
	  mkdir -p $(FUZZ_BUILD)/fuzz/corpus && cd $(FUZZ_BUILD)/fuzz && \
	  ./file_fuzz -max_total_time=$(FUZZ_SECONDS) -dict=$(CURDIR)/fuzz/tarn.dict corpus seeds; \
	fi
