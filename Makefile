# The two set-up commands of the README: `make demo` and `make check`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
DEMO_ARGS ?= -PI

.PHONY: all deps build demo check unit-asan clean

all: build

deps:
	@bash scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/vemko --port=sim $(DEMO_ARGS)

check: build unit-asan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

unit-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DVEMKO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) -L unit --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
