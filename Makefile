# The two set-up commands: `make demo` and `make test`. Each installs what a
# fresh Debian machine lacks, builds, and then runs the demo or every test.
# Only they, `make bench` and `make fuzz` install packages; every other
# target checks for what it needs and stops with the command to install it.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# Debian packages: what building the program needs (all the demo installs;
# dpkg-dev reads the release's date from its changelog, libnbd-dev gives the
# header of the library loaded for QEMU's images), what the tarball and a
# package of it need besides (debian/control's Build-Depends add the tests'),
# and everything the tests, the package's checks and the benchmark need.
BUILD_PACKAGES := cmake g++ make libncurses-dev libnbd-dev pkg-config dpkg-dev
PACKAGE_PACKAGES := $(BUILD_PACKAGES) git debhelper bash-completion binutils
DEBIAN_PACKAGES := $(PACKAGE_PACKAGES) libgtest-dev libvterm-dev groff-base man-db lintian \
	dosfstools fdisk mtools qemu-utils libnbd0 strace zsh fish \
	ncurses-term libpng-dev libxml2-utils librsvg2-bin chromium fonts-dejavu-core autopkgtest python3 \
	valgrind dialog whiptail qemu-system-x86
# The version, as project(VERSION) has it.
VERSION := $(shell sed -n 's/^project(huemark VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
# Where `make install` puts the program; DESTDIR is put before it when set.
PREFIX ?= /usr/local
DESTDIR ?=

# A build directory for the tests, its options updated from CMAKE_FLAGS.
CONFIGURE_ALL = cmake -S . -B $(BUILD) -DBUILD_TESTING=ON $(CMAKE_FLAGS)
# One made just for the program builds no tests; one that exists is kept as it is.
CONFIGURE_PROGRAM = test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DBUILD_TESTING=OFF $(CMAKE_FLAGS)

.PHONY: all deps demo-deps build demo test clean install uninstall dist package screenshots man bench

all: build

deps:
	@./tools/install-deps $(DEBIAN_PACKAGES)

# The demo needs the program's build alone: no test, packaging or picture tools.
demo-deps:
	@./tools/install-deps $(BUILD_PACKAGES)

build:
	@./tools/install-deps --check $(BUILD_PACKAGES) libgtest-dev libvterm-dev
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: demo-deps
	@$(CONFIGURE_PROGRAM)
	cmake --build $(BUILD) --target huemark make_sample_tarn -j $(JOBS)
	@mkdir -p $(BUILD)/demo
	@test -f $(BUILD)/demo/TARN.EXE || $(BUILD)/tools/make_sample_tarn --build 1 --out $(BUILD)/demo/TARN.EXE
	@echo "Running huemark on the sample $(BUILD)/demo/TARN.EXE (its history in $(BUILD)/demo/state)"
	cd $(BUILD)/demo && XDG_STATE_HOME="$(abspath $(BUILD))/demo/state" ../huemark

test: deps
	$(CONFIGURE_ALL)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The benchmark's figures against their targets (bench/README.md); not a test.
# Options for it go in BENCH_FLAGS, e.g. BENCH_FLAGS="--runs 5 --dump".
BENCH_FLAGS ?=
bench: deps
	$(CONFIGURE_ALL)
	cmake --build $(BUILD) --target huemark huemark_bench -j $(JOBS)
	$(BUILD)/bench/huemark_bench $(BENCH_FLAGS)

# The program, its manual page and its completions under $(DESTDIR)$(PREFIX).
# The build is configured with PREFIX, which the manual page names.
install:
	@./tools/install-deps --check $(BUILD_PACKAGES)
	@$(CONFIGURE_PROGRAM)
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	cmake --build $(BUILD) --target huemark huemark_docs huemark_theme_files -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --component huemark

# Removes what `make install` put there, given the same PREFIX and DESTDIR;
# the built-in themes' files name the themes it removes.
uninstall:
	@./tools/install-deps --check $(BUILD_PACKAGES)
	@$(CONFIGURE_PROGRAM)
	cmake --build $(BUILD) --target huemark_theme_files -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P $(BUILD)/uninstall.cmake

# The release tarball $(BUILD)/huemark-$(VERSION).tar.gz, of the last commit.
dist:
	@./tools/install-deps --check git dpkg-dev
	@packaging/make_dist.sh $(BUILD)

# The Debian package, built by dpkg-buildpackage from that tarball alone, in
# $(BUILD)/package (packaging/README.md). DEB_BUILD_OPTIONS=nocheck skips
# the tests it runs.
PACKAGE_DIR = $(BUILD)/package
PACKAGE_PROFILES = $(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),-Pnocheck)
package:
	@./tools/install-deps --check $(PACKAGE_PACKAGES)
	@dpkg-checkbuilddeps $(PACKAGE_PROFILES) || { echo "install them with: sudo apt-get build-dep ./"; exit 1; }
	@packaging/make_dist.sh $(BUILD) >/dev/null
	rm -rf $(PACKAGE_DIR) && mkdir -p $(PACKAGE_DIR)
	cp $(BUILD)/huemark-$(VERSION).tar.gz $(PACKAGE_DIR)/huemark_$(VERSION).orig.tar.gz
	tar -xzf $(PACKAGE_DIR)/huemark_$(VERSION).orig.tar.gz -C $(PACKAGE_DIR)
	cd $(PACKAGE_DIR)/huemark-$(VERSION) && dpkg-buildpackage -us -uc -b -J$(JOBS) $(PACKAGE_PROFILES)
	@cd $(PACKAGE_DIR) && echo "Package: $$(pwd)/$$(ls huemark_*.deb)"

# The pictures in docs/, rendered from whole runs of the program.
screenshots:
	@./tools/install-deps --check $(BUILD_PACKAGES)
	@$(CONFIGURE_PROGRAM)
	cmake --build $(BUILD) --target huemark_screenshots -j $(JOBS)
	$(BUILD)/tools/screenshot/huemark_screenshots --out docs

# The manual page as it reads, with its version and date.
man:
	@./tools/install-deps --check $(BUILD_PACKAGES)
	@$(CONFIGURE_PROGRAM)
	man -l $(BUILD)/huemark.1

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
	cmake --build $(FUZZ_BUILD) --target file_fuzz image_fuzz -j $(JOBS)
	ctest --test-dir $(FUZZ_BUILD) -R '^(file|image)_fuzz_bounded$$' --output-on-failure
	@if [ "$(FUZZ_SECONDS)" -gt 0 ]; then \
	  mkdir -p $(FUZZ_BUILD)/fuzz/corpus && cd $(FUZZ_BUILD)/fuzz && \
	  ./file_fuzz -max_total_time=$(FUZZ_SECONDS) -dict=$(CURDIR)/fuzz/tarn.dict corpus seeds && \
	  mkdir -p image-corpus && ./image_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=400000 image-corpus image-seeds; \
	fi
