# Two entry points: `make run` builds the calculator alone and runs it, `make test` builds and runs
# every test (the release build and the sanitizer build).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize

.PHONY: all run test deps build build-sanitize lint fuzz-smoke clean bench test-cross deb web serve-web test-web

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

# The program alone (the tests are built by `make test`), then a run of it in this terminal.
run:
	@bash tools/install-deps.sh build
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	@MAKEFLAGS= MAKELEVEL= cmake --build $(BUILD) -j $(JOBS) --target aerocalc
	@echo "Type the values, Enter after each; answer n (then Enter) to end; Ctrl-C breaks."
	@./$(BUILD)/aerocalc

# The code and its tests are clean under clang-format and clang-tidy (configurations at the top of
# the tree; clang-tidy checks the headers through the sources that include them), and the Python
# of the tests and benchmarks under pyflakes. The files are git's tracked ones when this folder is
# the top of a git checkout, or else (a source tarball, a package's source tree) the same patterns
# found in the tree.
LS_FILES = $(if $(filter $(CURDIR),$(shell git rev-parse --show-toplevel 2>/dev/null)),git ls-files,sh tools/ls-files.sh)
# The browser's platform (and app's files that wire it in) is checked with the compile commands of
# the WebAssembly build, for its target and with emscripten's system headers.
EMSCRIPTEN_SYSROOT ?= /usr/share/emscripten/cache/sysroot
lint: build web
	clang-format --dry-run --Werror $$($(LS_FILES) '*.cpp' '*.h' '*.c')
	$(LS_FILES) 'src/*.cpp' 'tests/*.cpp' | grep -Ev '^src/(browser/|app/browser_)' | xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet
	$(LS_FILES) 'src/browser/*.cpp' 'src/app/browser_*.cpp' | xargs clang-tidy -p $(WEB_BUILD) --quiet \
	  --header-filter='src/(browser/|app/browser_)' \
	  --extra-arg=--target=wasm32-unknown-emscripten --extra-arg=--sysroot=$(EMSCRIPTEN_SYSROOT) \
	  --extra-arg=-D__EMSCRIPTEN__ --extra-arg=-isystem$(EMSCRIPTEN_SYSROOT)/include/c++/v1
	/usr/bin/python3 -m pyflakes $$($(LS_FILES) 'tests/*.py' 'bench/*.py')

# Every fuzz target for a few seconds from its committed seeds (clang, ASan, UBSan); fuzz/run.sh
# takes a longer time as its argument.
fuzz-smoke:
	JOBS=$(JOBS) sh fuzz/run.sh 5

test: deps build build-sanitize lint fuzz-smoke test-web
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

# The Google Benchmark programs, into $(BUILD)/bench/.
bench:
	@bash tools/install-deps.sh bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DAEROCALC_BENCHMARKS=ON
	cmake --build $(BUILD) -j $(JOBS)

# The other processors: aarch64, s390x and i686 built with Debian's cross compilers, their unit and
# terminal tests under qemu-user, a build with the software unit alone, and the WebAssembly build
# under node; every build's batch output against this one's, byte for byte (tools/test-cross.sh,
# builds in build-cross/).
test-cross: build
	@bash tools/install-deps.sh cross
	@bash tools/install-deps.sh web
	JOBS=$(JOBS) bash tools/test-cross.sh

# The Debian package, its tests run during its build, then lintian: build-deb/aerocalc_<version>_<arch>.deb
deb:
	@bash tools/install-deps.sh deb
	JOBS=$(JOBS) bash tools/build-deb.sh build-deb

# The WebAssembly build for the browser and node: build-web/site is the page's folder (any static
# server serves it; it works offline), build-web/aerocalc.js the program for node.
WEB_BUILD ?= build-web
WEB_PORT ?= 8087
web:
	@bash tools/install-deps.sh web
	JOBS=$(JOBS) bash tools/build-web.sh $(WEB_BUILD)

serve-web: web
	@echo "AEROCALC in the browser: http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops the server)"
	cd $(WEB_BUILD)/site && exec /usr/bin/python3 -m http.server --bind 127.0.0.1 $(WEB_PORT)

# The page in headless Chromium (Debian's chromium, driven by puppeteer-core from the lockfile),
# against the native build's batch output, and the program under node: tests/browser with node's
# test runner.
# Before them, the unit tests of the WebAssembly build under node (those that need a service the
# module has not are listed as disabled, with the reason).
test-web: build web
	cd $(WEB_BUILD) && ctest --output-on-failure -j $(JOBS)
	AEROCALC_NATIVE=$(CURDIR)/$(BUILD)/aerocalc AEROCALC_WEB_BUILD=$(CURDIR)/$(WEB_BUILD) node --test tests/browser/

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) build-fuzz fuzz/out build-cross build-deb $(WEB_BUILD)
