# Thin wrapper over the CMake presets. Each target installs what is missing first.
#   make run    build and start the demo (under Xvfb, with a screenshot, when there is no display)
#   make test   build and run every test: the Windows cross-build (its tests under Wine), the sanitizer build, then the normal build, and its tests that draw again on zink
#   make bench  build the benchmarks (only this target builds them) and run them
#   make format reformat the sources with .clang-format

PRESET := $(if $(CI),ci,default)
ASAN_PRESET := $(if $(CI),asan-ci,asan)

.PHONY: deps configure build run test test-fast test-asan test-windows bench format clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

run: build
	@scripts/run-demo

test-fast: build
	@KORVEX_TEST_RENDERER=llvmpipe ctest --preset $(PRESET) -j $$(nproc)

test-asan: deps
	@cmake --preset $(ASAN_PRESET) >/dev/null
	@cmake --build --preset $(ASAN_PRESET)
	@KORVEX_TEST_RENDERER=llvmpipe ctest --preset $(ASAN_PRESET) -j $$(nproc)

# The 32-bit Windows build, cross-compiled with warnings as errors, and its exe checked.
# Its tests run under Wine (installed by deps), each in a Wine prefix of its own.
test-windows: deps
	@scripts/build-windows
	@scripts/check-windows-exe build-mingw/korvex.exe
	@ctest --test-dir build-mingw --output-on-failure -j $$(nproc)

# The tests that draw run again on zink over lavapipe (Mesa's GL on Vulkan),
# standing in for the drivers that are not llvmpipe.
ZINK := KORVEX_TEST_RENDERER=zink MESA_LOADER_DRIVER_OVERRIDE=zink LIBGL_ALWAYS_SOFTWARE=1

# Every stage runs even when one before it fails, so that one run shows every
# failure; the target fails if any stage did.
test: build
	@failed=; \
	$(MAKE) --no-print-directory test-windows || failed="$$failed test-windows"; \
	$(MAKE) --no-print-directory test-asan || failed="$$failed test-asan"; \
	KORVEX_TEST_RENDERER=llvmpipe ctest --preset $(PRESET) -j $$(nproc) || failed="$$failed tests"; \
	$(ZINK) ctest --preset $(PRESET) -L draws -j $$(nproc) || failed="$$failed tests-on-zink"; \
	if [ -n "$$failed" ]; then echo "make test: failed:$$failed" >&2; exit 1; fi

bench: build
	@cmake --build --preset $(PRESET) --target bench/all
	@scripts/run-bench

format:
	@git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf build build-asan build-mingw
