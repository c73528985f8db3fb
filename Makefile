# Everyday entry points: make run, make test, make install, make package,
# make test-windows, make bench.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build/release
TESTBUILD ?= build/test
ASANBUILD ?= build/asan
BENCHBUILD ?= build/bench
CLANGBUILD ?= build/clang
PKGBUILD ?= build/package
PREFIX ?= /usr/local
EXAMPLE ?= examples/pumping.json

.PHONY: all deps browser-deps run install package test test-linux test-asan test-clang test-install test-dll-tables test-windows bench fuzz-campaign fuzz-coverage docs-diagram clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DFTENGINE_TESTS=OFF
	cmake --build $(BUILD) -j$(JOBS)

deps:
	@bash scripts/install-deps.sh

# What the browser tests need (chromium, node, puppeteer-core); make run does without.
browser-deps:
	@bash scripts/setup-browser-tests.sh

run: all
	@if [ -x $(BUILD)/host/fta ] && [ -f $(EXAMPLE) ]; then \
	  $(BUILD)/host/fta analyze $(EXAMPLE); \
	else \
	  cmake -S . -B $(TESTBUILD) -DFTENGINE_CHECKED=ON >/dev/null && \
	  cmake --build $(TESTBUILD) -j$(JOBS) --target dlopen_smoke ftengine && \
	  $(TESTBUILD)/tests/dlopen_smoke $(TESTBUILD)/libftengine.so; \
	fi

# Installs the release build under $(PREFIX) (DESTDIR is honoured).
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian packages libftengine4, libftwhole4, libftengine-dev and fta, in $(PKGBUILD).
package: deps
	JOBS=$(JOBS) bash scripts/make-packages.sh $(PKGBUILD)

# ctest in build directory $(1) with options $(2); then the tests it skipped, and why.
ctest_run = ctest --test-dir $(1) -j$(JOBS) --output-on-failure --output-junit junit.xml $(2); \
	rc=$$?; bash scripts/test-summary.sh $(1)/junit.xml; exit $$rc

# The test builds treat compiler warnings as errors.
test: test-linux test-asan test-clang test-install test-dll-tables

# Export and import tables of the release ftengine.dll (when mingw-w64 is there).
test-dll-tables:
	bash scripts/test-windows.sh tables

test-linux: deps browser-deps
	cmake -S . -B $(TESTBUILD) -DFTENGINE_CHECKED=ON -DFTENGINE_WERROR=ON
	cmake --build $(TESTBUILD) -j$(JOBS)
	$(call ctest_run,$(TESTBUILD),--timeout 600)

test-asan: deps
	cmake -S . -B $(ASANBUILD) -DFTENGINE_CHECKED=ON -DFTENGINE_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug -DFTENGINE_WERROR=ON
	cmake --build $(ASANBUILD) -j$(JOBS)
	export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1; $(call ctest_run,$(ASANBUILD),--timeout 900)

test-clang: deps
	cmake -S . -B $(CLANGBUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DFTENGINE_CHECKED=ON -DFTENGINE_WERROR=ON -DFTENGINE_BROWSER_TESTS=OFF
	cmake --build $(CLANGBUILD) -j$(JOBS)
	$(call ctest_run,$(CLANGBUILD),--timeout 600)

# The Debian packages through lintian; installed into a temporary prefix and
# as packages, with programs built on them.
test-install: deps
	FT_INSTALL_BUILD=$(PKGBUILD) JOBS=$(JOBS) bash scripts/test-install.sh

test-windows:
	bash scripts/test-windows.sh

bench: deps
	cmake -S . -B $(BENCHBUILD) -DCMAKE_BUILD_TYPE=Release -DFTENGINE_BENCH=ON
	cmake --build $(BENCHBUILD) -j$(JOBS) --target benchmarks
	@for b in $(BENCHBUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# The fuzz campaign: the five libFuzzer programs built with clang in
# $(FUZZBUILD), then run one after another on $(FUZZWORKERS) workers for
# $(FUZZMINUTES) minutes each from their seeds; corpora and findings go to
# $(FUZZOUT). fuzz-coverage then reports the line coverage per source file
# of the union of those corpora, through a clang build of the same programs
# with coverage mapping.
FUZZBUILD ?= build/fuzz
FUZZCOVBUILD ?= build/fuzz-cov
FUZZOUT ?= build/fuzz-campaign
FUZZWORKERS ?= 4
FUZZMINUTES ?= 5
FUZZPROGRAMS = fuzz_drawing fuzz_engine fuzz_models fuzz_whole fuzz_mef
COVFLAGS = -fprofile-instr-generate -fcoverage-mapping
fuzz-campaign: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -DFTENGINE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFTENGINE_BROWSER_TESTS=OFF
	cmake --build $(FUZZBUILD) -j$(JOBS) --target $(FUZZPROGRAMS)
	bash fuzz/campaign.sh -j $(FUZZWORKERS) -t $(FUZZMINUTES) -b $(FUZZBUILD) -o $(FUZZOUT) $(FUZZPROGRAMS)

fuzz-coverage: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZCOVBUILD) -DFTENGINE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DFTENGINE_BROWSER_TESTS=OFF "-DCMAKE_C_FLAGS=$(COVFLAGS)" "-DCMAKE_CXX_FLAGS=$(COVFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate
	cmake --build $(FUZZCOVBUILD) -j$(JOBS) --target $(FUZZPROGRAMS)
	bash fuzz/coverage.sh -b $(FUZZCOVBUILD) -o $(FUZZOUT)

# The diagram shown in README.md and docs/fta.md, drawn by fta itself.
docs-diagram: all
	$(BUILD)/host/fta draw examples/pumping.json --highlight 3 --values -q -o docs/pumping-diagram.svg

clean:
	rm -rf build
