#!/usr/bin/env bash
# Installs the Debian packages Corvatune needs that are not installed yet.
# Usage: scripts/install-deps.sh [run|test|pipewire|bench|package]...   (default: run)
set -euo pipefail

# The build makes the icon's bitmaps (rsvg-convert) and the man page (help2man); the window draws
# through Qt's OpenGL modules (libqt6opengl6-dev) and runs natively on Wayland through qt6-wayland;
# libsamplerate brings recordings to the one rate the Opus encoder takes.
build=(g++ cmake ninja-build pkg-config qt6-base-dev libqt6opengl6-dev portaudio19-dev libpulse-dev libasound2-dev libasound2-plugins
       libfftw3-dev libreaderwriterqueue-dev libsndfile1-dev libsamplerate0-dev nlohmann-json3-dev libcurl4-openssl-dev librsvg2-bin help2man
       qt6-wayland libjack-jackd2-dev)
# Real window, real sound server and real buses for the tests; clang for the real-time checks; the
# desktop's own validators, sox with every format to read the written sound files back, media-control client, keyboard, window lister and Wayland compositor; the package's
# checks; a real metrics server and exporter for the fleet source; a JACK server for live MIDI out.
test=(libgtest-dev libgmock-dev xvfb xauth pulseaudio pulseaudio-utils dbus sox libsox-fmt-all jackd2
      clang-22 libclang-rt-22-dev desktop-file-utils appstream man-db file playerctl xdotool x11-utils weston
      dpkg-dev lintian prometheus prometheus-node-exporter)
# PipeWire's PulseAudio server, so that the native sound-server output is also tested against it.
# CI installs it (scripts/test.sh); on a desktop that runs PulseAudio its user units would take
# over the sound at the next login, so the test profile leaves it out and those tests skip.
pipewire=(pipewire pipewire-pulse wireplumber)
# The Debian package: cpack's DEB generator finds library dependencies with dpkg-shlibdeps.
package=(dpkg-dev file)
bench=(libbenchmark-dev xvfb xauth xdotool pulseaudio pulseaudio-utils python3 prometheus)

wanted=("${build[@]}")
for profile in "${@:-run}"; do
  case "$profile" in
    run) ;;
    test) wanted+=("${test[@]}") ;;
    pipewire) wanted+=("${pipewire[@]}") ;;
    bench) wanted+=("${bench[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    *) echo "install-deps: unknown profile '$profile' (run, test, pipewire, bench or package)" >&2; exit 2 ;;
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
