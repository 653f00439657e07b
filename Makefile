# The set-up commands of the README: `make demo` and `make check`.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
DEB_BUILD ?= build-deb
LINT_BUILD ?= build-lint
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
DEMO_ARGS ?=
# Empty: the build directory keeps what it was configured with (for a new one: RelWithDebInfo,
# warnings not errors). make check sets both.
BUILD_TYPE ?=
WERROR ?=
configure_opts = $(if $(BUILD_TYPE),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE)) $(if $(WERROR),-DVEMKO_WERROR=$(WERROR))

.PHONY: all deps deps-build build program demo check asan-build unit-asan fuzz-build fuzz fuzz-smoke bench \
        deb lint vm-check clean

all: build

deps:
	@bash scripts/deps.sh check

deps-build:
	@bash scripts/deps.sh build

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DVEMKO_TESTS=ON $(configure_opts)
	cmake --build $(BUILD) -j $(JOBS)

# Only the program with its settings and help file, so the demo starts quickly and needs only
# the compiler, cmake, ninja and the ncurses headers.
program: deps-build
	cmake -S . -B $(BUILD) -G Ninja -DVEMKO_TESTS=OFF $(configure_opts)
	cmake --build $(BUILD) -j $(JOBS) --target vemko vemko_help_file

demo: program
	$(BUILD)/vemko --port=sim $(DEMO_ARGS)

# Both compilers and an optimised build: build/ is a Release build with g++ (the program, the
# unit tests and the end-to-end tests), the sanitizer and fuzz builds use clang++.
check: BUILD_TYPE = Release
check: WERROR = ON
check: build unit-asan fuzz-smoke
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# One clang++ build under ASan and UBSan holds the unit tests and the fuzz targets, so that
# make check compiles the program for them once.
asan-build: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DVEMKO_SANITIZE=ON -DVEMKO_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++ $(if $(WERROR),-DVEMKO_WERROR=$(WERROR))
	cmake --build $(ASAN_BUILD) -j $(JOBS)

unit-asan: asan-build
	ctest --test-dir $(ASAN_BUILD) -L unit --output-on-failure -j $(JOBS)

# Fuzz targets under ASan+UBSan, built with clang in a directory of their own.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DVEMKO_FUZZ=ON -DVEMKO_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ \
	  $(if $(WERROR),-DVEMKO_WERROR=$(WERROR))
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Each target for FUZZ_SECONDS; inputs that fail are left in $(FUZZ_BUILD)/fuzz-artifacts/.
fuzz: fuzz-build
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

# The short run that make check does, on the fuzz targets of the sanitizer build.
fuzz-smoke: asan-build
	bash tests/fuzz/run.sh $(ASAN_BUILD) 20 $(JOBS)

# Every benchmark; the figures go to bench/results.md.
bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DVEMKO_BENCH=ON $(configure_opts)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bash bench/run_all.sh $(BENCH_BUILD) bench/results.md

# clang-format and clang-tidy (.clang-tidy) over src, tools, tests and bench; any finding fails.
# It takes some minutes, so CI runs it as a step of its own beside make check.
lint: deps
	cmake -S . -B $(LINT_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
	  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DVEMKO_TESTS=ON -DVEMKO_BENCH=ON -DVEMKO_FUZZ=ON >/dev/null
	bash scripts/lint.sh $(LINT_BUILD) $(JOBS)

# The Debian package $(DEB_BUILD)/vemko_<version>_<arch>.deb, checked with lintian; a packager
# gives VEMKO_MAINTAINER='Name <address>'.
deb:
	@bash scripts/deps.sh package
	JOBS=$(JOBS) $(if $(VEMKO_MAINTAINER),VEMKO_MAINTAINER='$(VEMKO_MAINTAINER)') \
	  bash scripts/deb.sh $(DEB_BUILD)

# The ppdev and direct I/O backends against Debian's own kernel in QEMU (tests/vm/run.sh). The
# program alone is built when the build directory is new.
vm-check:
	@bash scripts/deps.sh vm
	cmake -S . -B $(BUILD) -G Ninja $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DVEMKO_TESTS=OFF) \
	  $(configure_opts)
	cmake --build $(BUILD) -j $(JOBS) --target vemko vemko_help_file
	bash tests/vm/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(DEB_BUILD) $(LINT_BUILD)
