# The two set-up commands: `make demo` and `make test`. Each installs what a
# fresh Debian machine lacks, builds, and then runs the demo or every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
DEBIAN_PACKAGES := cmake g++ make libncurses-dev libgtest-dev libvterm-dev pkg-config

.PHONY: all deps build demo test clean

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

clean:
	rm -rf $(BUILD)
