#!/usr/bin/env bash
# Installs what is missing, builds Corvatune with its tests and runs them all.
# Under CI=true warnings are errors, no include may point up a layer, the audio callback runs
# under clang's real-time sanitizer, the settings restore is fuzzed, the Debian package is checked
# with lintian and installed, run and purged, the engine's tests run under ThreadSanitizer, and the suite runs
# a second time under AddressSanitizer and UndefinedBehaviorSanitizer, so the last lines are that
# run's CTest summary. CORVATUNE_SANITIZE=1 adds the two sanitizer passes outside CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ci=false
[ "${CI:-}" = true ] && ci=true
# CI's machine is its own: there the native output is also tested against PipeWire.
if $ci; then "$root/scripts/install-deps.sh" test pipewire; else "$root/scripts/install-deps.sh" test; fi
werror=OFF
$ci && werror=ON
jobs=$(nproc)

# Debug information as far as a backtrace or a sanitizer's report needs it (functions and line
# numbers): full information takes a third of the build's time and no test reads it.
gcc_lines=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
clang_lines=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only")

"$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVATUNE_WERROR=$werror "${gcc_lines[@]}"

if $ci; then
  # The folders of src/ are layers (their order is in the top-level CMakeLists.txt): no include
  # may point up one.
  echo "== Include layers"
  cmake --build "$root/build/test" --target check_layers

  # The audio callback and the MIDI out process callback are marked non-blocking; clang's
  # real-time sanitizer stops the run at the first allocation, lock or blocking call made inside
  # them while a busy schedule renders 145 s and a MIDI schedule plays through 20,000 cycles.
  echo "== The audio and MIDI callbacks under the real-time sanitizer (clang-22)"
  cmake -S "$root" -B "$root/build/rtsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVATUNE_WERROR=ON \
    -DCMAKE_CXX_COMPILER=clang++-22 -DCMAKE_CXX_FLAGS="-fsanitize=realtime -Wno-function-effects" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=realtime" >/dev/null
  cmake --build "$root/build/rtsan" --target audio_realtime_tests
  "$root/build/rtsan/tests/audio_engine/audio_realtime_tests"

  # Arbitrary stored settings must restore to values in range: libFuzzer for 30 s, starting from
  # the seeds, writing what it finds into its own build directory only.
  echo "== Fuzzing the settings restore (clang-22, libFuzzer, 30 s)"
  CXX=clang++-22 cmake -S "$root/fuzz" -B "$root/build/fuzz" -G Ninja >/dev/null
  cmake --build "$root/build/fuzz" --target fuzz_settings_restore
  mkdir -p "$root/build/fuzz/corpus"
  "$root/build/fuzz/fuzz_settings_restore" -max_total_time=30 -max_len=512 \
    -artifact_prefix="$root/build/fuzz/" "$root/build/fuzz/corpus" "$root/fuzz/seeds"
fi

echo "== The test suite"
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs"

if $ci; then
  # Installing the package changes the machine: only here, and check-package.sh purges it again,
  # with whatever it brought along.
  echo "== The Debian package: lintian, then installed, run and purged"
  deb=$("$root/scripts/package.sh" "$root/build/test" | tail -n 1)
  "$root/scripts/check-package.sh" "$deb"
fi

if $ci || [ "${CORVATUNE_SANITIZE:-}" = 1 ]; then
  # The engine's threads (sequencer, ducker, live state, output tap, pad renders, the real sound
  # server) under ThreadSanitizer: only the Qt-free test programs, built with clang-22. The
  # lock-free queues tell the sanitizer about their ordering only where __has_feature exists,
  # which gcc 12 lacks, so under gcc every buffer handed through them is reported as a race.
  # The allocation-counting programs are left out: their own operator new clashes with the
  # sanitizer's. tests/tsan.supp holds the proven false reports inside third-party libraries.
  echo "== The engine's tests under ThreadSanitizer (clang-22)"
  engine_tests=(platform_tests sensing_tests metrics_command_tests fleet_poller_tests vocabulary_tests live_tests analysis_tests
                synthesis_tests audiofile_tests conductor_tests conductor_live_tests audio_engine_tests
                audio_device_tests replay_tests midi_tests)
  cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVATUNE_WERROR=$werror \
    -DCMAKE_CXX_COMPILER=clang++-22 -DCORVATUNE_TSAN=ON "${clang_lines[@]}" >/dev/null
  cmake --build "$root/build/tsan" --target "${engine_tests[@]}"
  symbolizer=$(command -v llvm-symbolizer-22 || command -v llvm-symbolizer || true)
  labels=$(IFS='|'; echo "^(${engine_tests[*]})\$")
  TSAN_OPTIONS="suppressions=$root/tests/tsan.supp second_deadlock_stack=1${symbolizer:+ external_symbolizer_path=$symbolizer}" \
    ctest --test-dir "$root/build/tsan" -L "$labels" --output-on-failure -j "$jobs"

  # The soak (minutes of play under the stress test) has run once above: it judges timing and
  # memory figures that an instrumented build does not have. clang-22 builds this tree in two
  # thirds of gcc's time, and the suite has been built with gcc above.
  echo "== The suite again under AddressSanitizer and UndefinedBehaviorSanitizer (clang-22)"
  "$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DCORVATUNE_WERROR=$werror -DCORVATUNE_SANITIZE=ON \
    -DCMAKE_CXX_COMPILER=clang++-22 "${clang_lines[@]}"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build/asan" -LE '^soak$' --output-on-failure -j "$jobs"
fi
