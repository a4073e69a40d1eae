#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Only what is missing is installed, so a second run is quick.
# usage: deps.sh [--list]   (--list: print the packages, install nothing)
set -euo pipefail

PACKAGES=(
    # build
    cmake ninja-build g++ pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools libgl-dev libxkbcommon-dev
    libcanberra-dev libcanberra-pulse libdbus-1-dev libxcb1-dev
    libboost-dev libgmp-dev
    libbenchmark-dev
    # the lint gate, scripts/lint.sh
    clang-tidy pyflakes3
    # run
    fonts-liberation
    # the widget tests measure layouts in the sans-serif font fontconfig picks
    fonts-dejavu-core
    # generators of the pictures and the sound (the logo's script lettering)
    python3 fonts-urw-base35
    # end-to-end tests: X server, window manager, session bus, sound server
    xvfb x11-xkb-utils xkb-data openbox xdotool x11-utils imagemagick dbus dbus-x11 libglib2.0-bin
    pulseaudio pulseaudio-utils sox at-spi2-core gir1.2-atspi-2.0 python3-gi
    x11-xserver-utils wmctrl xdg-utils procps xclip python3-pytest python3-xlib
    # benchmarks
    hyperfine time libx11-dev
    # the Debian package and its checks (the package's build dependencies
    # are among the build packages above), and a Wayland session to run in
    debhelper dpkg-dev lintian appstream appstream-compose
    weston xwayland qt6-wayland
)

# The list alone, for checks that compare other package lists with it.
if [[ ${1:-} == --list ]]; then
    printf '%s\n' "${PACKAGES[@]}"
    exit 0
fi

missing=()
for package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
