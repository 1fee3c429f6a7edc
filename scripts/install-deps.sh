#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run the engine.
# Idempotent: packages already present are skipped; apt-get update runs once, only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev lua5.4 python3 time hyperfine
  # window, input, audio device
  libsdl2-dev
  # fonts
  libfreetype-dev libfontconfig-dev fonts-vlgothic fonts-ipafont-gothic
  # media
  libavformat-dev libavcodec-dev libswresample-dev libswscale-dev
  # graphics
  libepoxy-dev libvulkan-dev libvulkan1 mesa-vulkan-drivers vulkan-validationlayers libgl1-mesa-dri libegl-mesa0 glslang-tools
  spirv-cross xvfb
  # data formats
  nlohmann-json3-dev libmsgpack-cxx-dev libfmt-dev
  # images
  libpng-dev libturbojpeg0-dev libstb-dev
  # text
  libuchardet-dev libicu-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
