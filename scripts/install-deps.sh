#!/usr/bin/env bash
# Installs the Debian packages Corvatune needs that are not installed yet.
# Usage: scripts/install-deps.sh [run|test|bench]...   (default: run)
set -euo pipefail

build=(g++ cmake ninja-build pkg-config qt6-base-dev portaudio19-dev libasound2-dev libasound2-plugins
       libfftw3-dev libreaderwriterqueue-dev libsndfile1-dev nlohmann-json3-dev)
# Real window, real sound server and real buses for the tests; clang for the real-time checks.
test=(libgtest-dev libgmock-dev xvfb xauth pulseaudio pulseaudio-utils dbus sox
      clang-22 libclang-rt-22-dev)
bench=(libbenchmark-dev xvfb xauth pulseaudio pulseaudio-utils python3)

wanted=("${build[@]}")
for profile in "${@:-run}"; do
  case "$profile" in
    run) ;;
    test) wanted+=("${test[@]}") ;;
    bench) wanted+=("${bench[@]}") ;;
    *) echo "install-deps: unknown profile '$profile' (run, test or bench)" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
