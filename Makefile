# The two entry points: `make run` plays the game, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
# The chain starts at its first scene, as a player's does.
ARGS ?=
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DMOOLARK_WERROR=ON
endif

.PHONY: run test build setup bench clean

run: build
	./$(BUILD)/moolark $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

build: setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

setup:
	@tools/setup

bench: build
	@for b in $(BUILD)/bench/*_bench; do $$b; done

clean:
	rm -rf $(BUILD)
