#!/usr/bin/env bash
# Installs the Debian packages VELK builds, runs and tests with; skips what is present.
# Run as root (or with sudo available).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libcurl4-gnutls-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
    libgl-dev libglu1-mesa-dev
    libpng-dev libjpeg-dev zlib1g-dev libvorbis-dev libogg-dev libflac-dev
    fst-dev fonts-open-sans
    libpugixml-dev nlohmann-json3-dev
)
if [ "${1:-}" = "--tests" ]; then
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev xvfb xauth libgl1-mesa-dri)
    # The standalone program's test run: a JACK server on a dummy card, and screenshots.
    packages+=(jackd2 imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update
    # jackd2 asks whether to allow real-time priority; answer it before it asks.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
