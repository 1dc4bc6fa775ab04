# The two entry points: `make run` plays the game, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
# The chain starts at its first scene, as a player's does.
ARGS ?=
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DMOOLARK_WERROR=ON
endif

.PHONY: run test test-sanitize test-arm64 build setup bench clean web web-serve web-test deb deb-test

run: build
	./$(BUILD)/moolark $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer (leaks too) in a
# build folder of its own. A finding aborts the process, so a test that expects a status fails.
# Allocations are traced by frame pointers: a leak inside a library built without them (SDL)
# shows its first frame only, and LSAN_OPTIONS=fast_unwind_on_malloc=0 shows it whole, at a
# few times the suite's time.
SANITIZE_BUILD ?= build-asan
test-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMOOLARK_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The phone's processor: the program and its tests cross-built for arm64 with Debian's cross
# compiler and run under qemu-user, on the desktop build's assets; its replay is compared with the
# desktop program's. Left out: the tests that need an X server (Xvfb), the Java VM's tests
# (not built: the bridge is tested on the desktop's VM), and the two sweeps of every scene over
# every screen shape, which take half the emulated run's time (the replay compares the layout).
ARM64_BUILD ?= build-arm64
ARM64_LEFT_OUT ?= ^(PartialPresentTest\.|Renderers/WindowSizeTest\.|Shapes/EveryShippedScene\.|PolicySceneDataTest\.EachScreenShape)
# The desktop build's optimisation, without its debugging information: a quarter less to compile.
ARM64_FLAGS ?= "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
test-arm64: build
	@tools/setup --arm64
	cmake -S . -B $(ARM64_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake \
	  -DMOOLARK_HOST_BUILD=$(abspath $(BUILD)) $(ARM64_FLAGS) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(ARM64_BUILD) -j $(JOBS)
	ctest --test-dir $(ARM64_BUILD) --output-on-failure -j $(JOBS) -E '$(ARM64_LEFT_OUT)'

build: setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

setup:
	@tools/setup

# The Debian package, $(BUILD)/package/moolark_<version>_<arch>.deb, from the build's install
# rules (packaging/CMakeLists.txt); deb-test also unpacks it, plays from the unpacked files and
# runs lintian.
deb: build
	cpack --config $(BUILD)/CPackConfig.cmake

deb-test: deb
	tests/package/test_deb.py $(BUILD)

# The browser version: $(BUILD)/web/index.html with its .js, .wasm and .data (see the README).
# Its libraries are built once from Debian's sources and kept in $(BUILD)/web-deps.
PORT ?= 8080
web:
	@tools/setup --web
	JOBS=$(JOBS) tools/web/build $(BUILD)

web-serve: web
	tools/web/serve.py $(BUILD)/web --port $(PORT)

# The page in headless Chromium, played and compared with the desktop program.
web-test: build
	@tools/setup --web
	JOBS=$(JOBS) tools/web/build $(BUILD) --test
	ctest --test-dir $(BUILD)/web-build -L web --output-on-failure

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done

clean:
	rm -rf $(BUILD)
