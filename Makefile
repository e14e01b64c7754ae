# Two entry points: `make run` builds and runs the calculator, `make test` builds and runs every
# test (the release build and the sanitizer build).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize

.PHONY: all run test deps build build-sanitize unit clean bench

all: build

deps:
	@bash tools/install-deps.sh

build:
	@bash tools/install-deps.sh build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DAEROCALC_SANITIZE=ON -DAEROCALC_BENCHMARKS=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

run: build
	./$(BUILD)/aerocalc

test: deps build build-sanitize
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
