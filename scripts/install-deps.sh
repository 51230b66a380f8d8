#!/usr/bin/env bash
# Installs every Debian package Tessaron builds, tests or runs with. This is the one list of
# dependencies; add a package here (and only here) together with the reason it is needed.
set -euo pipefail

packages=(
  # Build tools: CMake with Ninja, clang-14 over libstdc++ (also builds the libFuzzer targets and the
  # sanitized test build), lld to link the many test programs fast, llvm-symbolizer to give the
  # sanitizers' reports function names and lines.
  cmake ninja-build clang-14 libclang-rt-14-dev lld-14 llvm-14 pkg-config
  # Qt 6 Widgets, Gui, Core, Sql (with the SQLite driver), Network and Test; Qt's own texts (standard
  # buttons, edit menus, file dialogs) in the program's languages.
  qt6-base-dev libqt6sql6-sqlite qt6-translations-l10n
  # FFmpeg 5.1: decoding, the AVI muxer, H.264 through libx264, A-law, MD5.
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  # libyuv: a video pane's I420 scaling and I420-to-RGB32 conversion on SIMD rows, several times
  # cheaper per picture than libswscale with the same result.
  libyuv-dev
  # AMR speech codecs.
  libopencore-amrnb-dev libopencore-amrwb-dev libvo-amrwbenc-dev
  # ALSA audio and mixer.
  libasound2-dev
  # Boost: Signals2 and multi_array (header-only parts).
  libboost-dev
  # Password hashing, device-password encryption, the device protocol's handshake and encryption.
  libsodium-dev
  # AES-256-OCB for the device protocol's messages: libgcrypt runs it on the wide AES instructions,
  # several times faster than any AES-GCM of the archive.
  libgcrypt20-dev
  # The sqlite3 C API, for benchmark baselines.
  libsqlite3-dev
  # Tests and benchmarks.
  libgtest-dev libgmock-dev libbenchmark-dev
  # Latin and Chinese texts.
  fonts-dejavu-core fonts-wqy-microhei
  # A virtual display to look at the program on a headless machine.
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# shellcheck source=scripts/apt-get-waiting.sh
source "$(dirname "$0")/apt-get-waiting.sh"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_get_waiting_for_lock $sudo update -q
apt_get_waiting_for_lock $sudo install -y -q --no-install-recommends "${missing[@]}"
