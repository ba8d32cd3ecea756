# The steps of ./test and what each waits for, run by ./test as
#
#   make -f tools/test-steps.mk -j JOBS -k JOBS=JOBS WEB=1|0
#
# The builds (normal, sanitizers, the clang fuzz targets, the web page) take
# their compile jobs from make's one pool of JOBS (the jobserver, passed on to
# each build's own make through the lines marked +), so building all of them
# at once takes no more of the machine than building one; and each suite
# starts as soon as what it needs is built, beside the builds still running.
# Each step's output goes to build-logs/STEP.log; the console gets a line a
# step and, for a step that failed, its log.

SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c
.DELETE_ON_ERROR:
JOBS ?= 2
WEB ?= 1
LOGS := build-logs
DONE := $(LOGS)/done

# $(call step,NAME,COMMAND): runs COMMAND with its output in build-logs/NAME.log
# and, when it passes, marks the step done (build-logs/done/NAME); says how long
# it took, or that it failed, with its log.
define step
start=$$SECONDS; \
if ( $(2) ) >$(LOGS)/$(1).log 2>&1; then \
    echo "./test: $(1): done in $$((SECONDS - start)) s"; touch $(DONE)/$(1); \
else \
    status=$$?; echo "./test: $(1): FAILED ($$status) after $$((SECONDS - start)) s; build-logs/$(1).log:"; \
    cat $(LOGS)/$(1).log; echo "./test: $(1): FAILED (end of its log)"; exit 1; \
fi
endef

# The three C++ builds keep line tables only (-g1): every backtrace of the
# sanitizers, a failed test or a debugger still names the function, file and
# line, while the full debug information of each local variable would make
# about a third of the normal build's compile time. (The compiler makes the
# same code either way.)
LINES_ONLY := -g1

# A compiler cache that every clone of the tree on this machine shares
# (ccache, in ~/.cache/ccache; DAYVANE_CCACHE=0 for none): a file compiled
# before with the same flags and the same headers, in any clone, is taken from
# the cache, with its warnings. So that two clones' compilations are the same,
# ccache hashes the paths under the tree as relative ones (CCACHE_BASEDIR), and
# the debug information names the tree as "." (-fdebug-prefix-map). The
# sanitizers' build leaves its precompiled header out then: that header holds
# the clone's own paths, so every test compiled with it would be compiled
# again in each clone (about 300 s of CPU, against the 200 s the header saves
# in a clone the cache has not seen).
ifeq ($(DAYVANE_CCACHE),0)
CACHE :=
else
# (only where it can keep what it compiles: a compile through a cache it may
# not write would fail)
CACHE := $(shell command -v ccache >/dev/null 2>&1 && dir=$$(ccache -k cache_dir) && \
    mkdir -p "$$dir" 2>/dev/null && [ -w "$$dir" ] && echo ccache)
endif
ifneq ($(CACHE),)
export CCACHE_BASEDIR := $(CURDIR)
LAUNCHER := -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
# The web page's build takes it too (tools/web.sh).
export DAYVANE_LAUNCHER := $(LAUNCHER)
LINES_ONLY += -fdebug-prefix-map=$(CURDIR)=.
NO_PCH := -DDAYVANE_PCH=OFF
endif
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
CTEST = ctest --output-on-failure -j $(JOBS) --timeout 300

suites := normal-tests sanitize-tests fuzz-tests habits
ifeq ($(WEB),1)
suites += web-tests
endif

# The suites' own closing lines, as a run of ctest alone would end.
all: $(addprefix $(DONE)/,$(suites))
	@grep -h "tests passed, .* tests failed out of" $(LOGS)/normal-tests.log \
	    $(LOGS)/sanitize-tests.log || true
	@echo "./test: every step passed"

$(DONE):
	@mkdir -p $@

# The normal build: RelWithDebInfo with the benchmark's programs. What the web
# page needs of it comes first, as the web page's build and tests are the
# longest chain of steps: the picture (build/KUVA.frc) its build embeds, then
# the replay host and dayvane-data its tests run. (One build folder takes one
# build at a time, so these are steps one after the other.)
$(DONE)/normal-configure: | $(DONE)
	@$(call step,normal-configure,cmake -S . -B build -DDAYVANE_WERROR=ON $(LAUNCHER) \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAYVANE_BENCH=ON \
	    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 $(LINES_ONLY) -DNDEBUG")
$(DONE)/picture: $(DONE)/normal-configure
	+@$(call step,picture,cmake --build build --target picture)
$(DONE)/web-needs: $(DONE)/picture
	+@$(call step,web-needs,cmake --build build --target dayvane-replay dayvane-data)
$(DONE)/normal-build: $(DONE)/web-needs
	+@$(call step,normal-build,cmake --build build)
$(DONE)/normal-tests: $(DONE)/normal-build
	@$(call step,normal-tests,cd build && $(CTEST) $(CTEST_ARGS))

# The same tree with AddressSanitizer and UBSan; the layers are checked by the
# normal build already.
$(DONE)/sanitize-configure: | $(DONE)
	@$(call step,sanitize-configure,cmake -S . -B build-sanitize -DDAYVANE_WERROR=ON $(LAUNCHER) $(NO_PCH) \
	    -DCMAKE_BUILD_TYPE=Debug -DDAYVANE_SANITIZE=ON -DDAYVANE_LAYER_CHECKS=OFF \
	    "-DCMAKE_CXX_FLAGS_DEBUG=$(LINES_ONLY)")
$(DONE)/sanitize-build: $(DONE)/sanitize-configure
	+@$(call step,sanitize-build,$(SANITIZER_ENV) cmake --build build-sanitize)
$(DONE)/sanitize-tests: $(DONE)/sanitize-build
	@$(call step,sanitize-tests,cd build-sanitize && $(SANITIZER_ENV) $(CTEST) $(CTEST_ARGS))

# clang with libFuzzer: only the fuzz targets and what they link, each run for
# a few seconds.
$(DONE)/fuzz-configure: | $(DONE)
	@$(call step,fuzz-configure,CC=clang CXX=clang++ cmake -S . -B build-clang -DDAYVANE_WERROR=ON $(LAUNCHER) \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAYVANE_FUZZ=ON -DDAYVANE_LAYER_CHECKS=OFF \
	    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 $(LINES_ONLY) -DNDEBUG")
$(DONE)/fuzz-build: $(DONE)/fuzz-configure
	+@$(call step,fuzz-build,cmake --build build-clang --target fuzz-targets)
$(DONE)/fuzz-tests: $(DONE)/fuzz-build
	@$(call step,fuzz-tests,cd build-clang && $(CTEST) -L fuzz)

# The web page in a real browser (headless chromium), against the normal
# build's replay host. Its npm packages install while the rest builds.
$(DONE)/web-npm: | $(DONE)
	@$(call step,web-npm,source tools/web.sh && web_environment && web_npm_install)
$(DONE)/web-build: $(DONE)/web-npm $(DONE)/picture
	+@$(call step,web-build,source tools/web.sh && build_web)
$(DONE)/web-tests: $(DONE)/web-build $(DONE)/web-needs
	@$(call step,web-tests,source tools/web.sh && web_environment && \
	    DAYVANE_REPLAY="$$PWD/build/dayvane-replay" node --test tests/web/*.test.js)

# clang-format, clang-tidy over the normal build's compile database, the font
# tables, prettier and eslint. clang-tidy needs nothing built (no source is generated), so in a fresh
# build folder, where every file is checked anyway, it starts once the build is
# configured; where it has checked before, it waits for the build, whose
# dependency files tell it which files changed since (tools/check-tidy.py).
# The JavaScript checks take prettier and eslint from the web page's npm
# packages, so they wait for those to be installed.
ifeq ($(wildcard build/tidy-stamps/*),)
$(DONE)/habits: $(DONE)/normal-configure
else
$(DONE)/habits: $(DONE)/normal-build
endif
ifeq ($(WEB),1)
$(DONE)/habits: $(DONE)/web-npm
endif
	+@$(call step,habits,tools/check-habits build)

.PHONY: all
