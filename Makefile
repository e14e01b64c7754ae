# Two entry points: `make run` builds and runs the calculator, `make test` builds and runs every
# test (the release build and the sanitizer build).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize

.PHONY: all run test deps build build-sanitize lint fuzz-smoke clean bench

all: build

deps:
	@bash tools/install-deps.sh

build:
	@bash tools/install-deps.sh build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DAEROCALC_SANITIZE=ON -DAEROCALC_BENCHMARKS=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

run: build
	./$(BUILD)/aerocalc

# The code is clean under clang-format and clang-tidy (configurations at the top of the tree).
lint: build
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h' '*.c')
	git ls-files 'src/*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet

# Every fuzz target for a few seconds from its committed seeds (clang, ASan, UBSan); fuzz/run.sh
# takes a longer time as its argument.
fuzz-smoke:
	JOBS=$(JOBS) sh fuzz/run.sh 5

test: deps build build-sanitize lint fuzz-smoke
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) build-fuzz fuzz/out
