#!/usr/bin/env bash
# Builds ZYM and its tests with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and
# runs the tests, but for those labelled "external" (the proofs of the exports by gcc, javac, java,
# GNU Octave and fpc, which check those tools rather than our code and run in scripts/test.sh).
# A sanitizer finding ends the program with a report and fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# Set before the build too: the build lists each program's tests by running it.
#   detect_leaks=1           leaks are findings (LeakSanitizer, at exit).
#   halt_on_error=1          the first finding ends the program ...
#   abort_on_error=0         ... with an exit status, not a core dump.
#   check_initialization_order=1
#                            a global whose initialiser reads a global of another file not yet
#                            initialised is a finding.
#   detect_stack_use_after_return=0
#                            (the default) a fake stack for every frame would slow every test down.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:check_initialization_order=1:detect_stack_use_after_return=0
# Undefined behaviour stops the program (it is also built not to recover), with the stack.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks that belong to the platform's libraries, never to ZYM's code: see the file.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0

if [[ ! -f build-asan/build.ninja ]]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZYM_SANITIZE=ON \
    -DZYM_BUILD_TESTS=ON
fi
cmake --build build-asan -j "$(nproc)"
ctest --test-dir build-asan -LE external --output-on-failure -j "$(nproc)"
