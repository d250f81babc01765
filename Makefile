# Thin wrapper over the CMake presets. Each target installs what is missing first.
#   make run    build and start the demo (under Xvfb, with a screenshot, when there is no display)
#   make test   build and run every test, plus the sanitizer build's tests
#   make bench  build and run the benchmarks
#   make format reformat the sources with .clang-format

PRESET := $(if $(CI),ci,default)
ASAN_PRESET := $(if $(CI),asan-ci,asan)

.PHONY: deps configure build run test test-fast test-asan bench format clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

run: build
	@scripts/run-demo

test-fast: build
	@ctest --preset $(PRESET) -j $$(nproc)

test-asan: deps
	@cmake --preset $(ASAN_PRESET) >/dev/null
	@cmake --build --preset $(ASAN_PRESET)
	@ctest --preset $(ASAN_PRESET) -j $$(nproc) -LE no-asan

test: build
	@$(MAKE) --no-print-directory test-asan
	@ctest --preset $(PRESET) -j $$(nproc)

bench: build
	@scripts/run-bench

format:
	@git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf build build-asan build-mingw
