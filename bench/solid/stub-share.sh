#!/usr/bin/env bash
# What the solid packages cost the setup program: setup-stub.exe linked once more, as shipped but
# with a linker map, and the bytes the map gives to liblzma's decoder and to the solid reader and
# package check of our own (package/solid_reader.cpp, package/package_check.cpp), summed over
# every section they put into the program.
#
#   bench/solid/stub-share.sh [WORK]   (default build/solid-bench; needs build/win and build/native)
#
# Prints one line: the stub's size, the share in bytes and KB, and the target (at most 80 KB).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
work=$(mkdir -p "${1:-build/solid-bench}" && cd "${1:-build/solid-bench}" && pwd)
map=$work/setup-stub.map
build=$work/stub-map
if [ ! -d build/win/liblzma-mingw ] || [ ! -d build/win/libdeflate-mingw ]; then
  echo "stub-share: build/win first (cmake --preset win && cmake --build --preset win)" >&2
  exit 1
fi
STP_WIN_ARCH=i686 cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32-win32.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DSTP_TESTS=OFF -DSTPTOOL="$root/build/native/tools/stptool" \
  -DSTP_LIBLZMA_MINGW_DIR="$root/build/win/liblzma-mingw" \
  -DSTP_LIBDEFLATE_MINGW_DIR="$root/build/win/libdeflate-mingw" \
  "-DCMAKE_EXE_LINKER_FLAGS_MINSIZEREL=-s -Wl,-Map=$map" >/dev/null
STP_WIN_ARCH=i686 cmake --build "$build" -j2 --target setup_stub >/dev/null
stub=$(find "$build" -name setup-stub.exe -not -path '*/CMakeFiles/*' | head -n1)
# The same program as build/win's but for the link time stamp and checksum in its header.
[ "$(stat -c %s "$stub")" = "$(stat -c %s "$root/build/win/stubs/setup-stub.exe")" ] ||
  echo "stub-share: note: the mapped stub's size differs from build/win's (the map is of this build)" >&2
# A map line that names an input section: " .text  0x00401000  0x1234 /path/lib.a(member.o)",
# the name on a line of its own when it is long, the address, size and file on the next.
awk -v stub_size="$(stat -c %s "$stub")" '
  function hex(s,    i, n) {  # "0x1a2b" -> 6699 (mawk has no strtonum)
    n = 0
    for (i = 3; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return n
  }
  # Only what the file holds: the memory map (not the sections the linker discarded, listed
  # before it), sections with an address (not the debugging ones, which -s strips), and not .bss.
  function count(section, address, size, file) {
    if (!mapped || hex(address) == 0 || section ~ /^\.bss/) return
    if (file ~ /liblzma\.a\(/ || file ~ /solid_reader\.cpp\.obj/ || file ~ /package_check\.cpp\.obj/)
      share += hex(size)
  }
  /^Linker script and memory map/ { mapped = 1 }
  /^ \.[A-Za-z_.$0-9]+ +0x[0-9a-f]+ +0x[0-9a-f]+ / { count($1, $2, $3, $4); next }
  /^ \.[A-Za-z_.$0-9]+$/ { pending = $1; next }
  pending != "" && /^ +0x[0-9a-f]+ +0x[0-9a-f]+ / { count(pending, $1, $2, $3) }
  { pending = "" }
  END {
    printf "stub: setup-stub.exe %d B; liblzma with the solid reader and the package check %d B = %.1f KB (target <= 80 KB)\n",
      stub_size, share, share / 1024
  }' "$map"
