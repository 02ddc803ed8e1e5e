#!/usr/bin/env bash
# Cross-builds libzip for Windows (MinGW-w64, static) from Debian's own source package, so the Windows
# program can read and write project packages. Nothing but Debian's archive is used. The result is kept
# under build/deps in the checkout (where the mingw preset looks for it) and reused while the source version stays the same.
# Prints the folder that holds lib/cmake/libzip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=$root/build/deps
work=$cache/libzip-mingw
mkdir -p "$work"
cd "$work"

if [ ! -f install/lib/cmake/libzip/libzip-config.cmake ]; then
{
  # A private apt state, so the system's own package lists stay as they are.
  mkdir -p apt/lists/partial apt/cache/archives/partial
  sources=/etc/apt/sources.list.d/debian.sources
  if [ -f "$sources" ]; then
    sed 's/^Types: deb$/Types: deb-src/' "$sources" > apt/src.sources
    list_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/apt/parts")
    mkdir -p apt/parts && cp apt/src.sources apt/parts/src.sources
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > apt/src.list
    list_opts=(-o Dir::Etc::SourceList="$work/apt/src.list" -o Dir::Etc::SourceParts=/dev/null)
  fi
  apt_opts=("${list_opts[@]}" -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache")
  rm -rf src && mkdir src && cd src
  apt-get "${apt_opts[@]}" -qq update >/dev/null
  apt-get "${apt_opts[@]}" -qq source --download-only libzip >/dev/null
  dpkg-source -x libzip_*.dsc libzip >/dev/null
  cd "$work"
  rm -rf build
  cmake -S src/libzip -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DZLIB_USE_STATIC_LIBS=ON \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DBUILD_OSSFUZZ=OFF \
    -DCMAKE_INSTALL_PREFIX="$work/install" >/dev/null
  cmake --build build >/dev/null
  cmake --install build >/dev/null
} > "$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
fi
echo "$work/install"
