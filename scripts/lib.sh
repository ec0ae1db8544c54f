# Shared by scripts/run and scripts/test: install what is missing, configure and build.

QUORVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

QUORVEL_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-image-formats-plugins libgl-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libtiff-dev libplist-dev
  fonts-liberation2 xdg-utils
)
QUORVEL_TEST_PACKAGES=(
  googletest libgtest-dev ffmpeg python3 xvfb xauth xdotool x11-utils imagemagick libplist-utils
  openbox iproute2
  clang libclang-rt-14-dev
)

quorvel_install() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# quorvel_build DIR [cmake options...] [-- build options...]
quorvel_build() {
  local dir=$1; shift
  local configure=() build=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do configure+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  build=("$@")
  cmake -S "$QUORVEL_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
  cmake --build "$dir" -j "$(nproc)" "${build[@]}"
}
