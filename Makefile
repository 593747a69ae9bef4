# The two commands of the README. Each does its own set-up on a fresh machine.
BUILD ?= build
JOBS ?= $(shell nproc)
# The builds of `make test` (and so CI) and `make bench` fail on any compiler warning.
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Debug -DMDDXF_SANITIZE=ON -DMDDXF_WERROR=ON

.PHONY: deps configure build test demo bench fuzz clean

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Each step's wall and processor time is printed at the end (scripts/timed).
TIMES = $(abspath $(BUILD))/run-times
test: deps
	python3 scripts/timed $(TIMES) build sh -c \
	  'cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) && cmake --build $(BUILD) -j $(JOBS)'
	cd $(BUILD) && python3 $(CURDIR)/scripts/timed $(TIMES) tests \
	  ctest --output-on-failure -j $(JOBS) --timeout 300

demo: build
	bash scripts/demo $(BUILD)

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMDDXF_BENCH=ON -DMDDXF_TESTS=OFF -DMDDXF_WERROR=ON
	cmake --build build-bench -j $(JOBS)
	bash scripts/bench build-bench

# Coverage-guided fuzzing of the readers of outside input (fuzz/): clang with libFuzzer and the
# sanitisers in a build tree of its own; each target runs FUZZ_SECONDS, FUZZ_JOBS at a time. The
# Debug type keeps the assertions; MDDXF_FUZZ compiles every room at -O1 with line tables.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DMDDXF_FUZZ=ON -DMDDXF_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) bash scripts/fuzz build-fuzz

clean:
	rm -rf $(BUILD) build-bench build-fuzz out
