#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing. Nothing is fetched
# from anywhere but Debian's archive.
set -euo pipefail

# fonts-droid-fallback comes with Ghostscript (and so with ImageMagick): a CJK font that names Korean but
# lacks most Hangul, the digits and Latin letters. Installed here so that the tests always meet it.
packages=(
  cmake ninja-build ccache g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libzip-dev nlohmann-json3-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-nanum fonts-droid-fallback
  libjpeg62-turbo-dev libtiff-dev libgif-dev libwebp-dev libheif-dev libstb-dev libcurl4-openssl-dev
  g++-mingw-w64-x86-64-posix mingw-w64 libz-mingw-w64-dev dpkg-dev
  wine wine64 xvfb xauth xdotool
  libpixman-1-dev libcairo2-dev libpng-dev libmypaint-dev libvips-dev pngcheck unzip
  python3-psd-tools python3-numpy python3-pil
  clang libclang-rt-14-dev
  nodejs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# The machine's Node.js may come with its own npm; Debian's nodejs does not, so ask for npm only when missing.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
