# Shared by scripts/run and scripts/test: install what is missing, configure and build.

QUORVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

QUORVEL_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-image-formats-plugins libgl-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libtiff-dev libpng-dev
  fonts-liberation2 xdg-utils desktop-file-utils
)
QUORVEL_TEST_PACKAGES=(
  googletest libgtest-dev ffmpeg python3 xvfb xauth xdotool x11-utils imagemagick libplist-utils
  openbox iproute2 qt6-gtk-platformtheme fonts-dejavu-core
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

# quorvel_register_desktop BUILD_DIR: makes Quorvel known to the desktop of the user who runs
# it, as installing it would: its desktop entry (starting the program of that build) and its
# icon under $XDG_DATA_HOME, so that file managers offer it for movies.
quorvel_register_desktop() {
  local build=$1
  local data=${XDG_DATA_HOME:-$HOME/.local/share}
  local apps=$data/applications icons=$data/icons/hicolor/128x128/apps
  mkdir -p "$apps" "$icons" || return 1
  cp "$QUORVEL_ROOT/resources/Quorvel.png" "$icons/quorvel.png"
  # A quoted Exec argument escapes ", `, $ and \ with a backslash; the entry's own escaping
  # then doubles every backslash.
  local program=$build/bin/quorvel
  program=${program//\\/\\\\}
  program=${program//\"/\\\"}
  program=${program//\`/\\\`}
  program=${program//\$/\\\$}
  program=${program//\\/\\\\}
  local line
  while IFS= read -r line; do
    case $line in
      Exec=*) printf 'Exec="%s" %%F\n' "$program" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done < "$QUORVEL_ROOT/resources/quorvel.desktop" > "$apps/quorvel.desktop.new" &&
    mv "$apps/quorvel.desktop.new" "$apps/quorvel.desktop"
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$apps" || true
  fi
}
