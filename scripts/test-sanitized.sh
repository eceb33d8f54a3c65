#!/usr/bin/env bash
# Sets up, then builds the slip desk a second time with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitized/ and runs every test there, headless. Undefined
# behaviour ends the test that meets it; only leaks inside system libraries are let pass.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$top" -B "$top/build-sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null
cmake --build "$top/build-sanitized" -j "$(nproc)"

cd "$top/build-sanitized"
# Whole stacks, so that a leak is told apart by every frame it was made in.
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
