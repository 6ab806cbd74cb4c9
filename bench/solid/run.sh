#!/usr/bin/env bash
# Solid-package benchmark (not part of the tests): setups built with `stptool build --compression
# lzma` against makensis's solid LZMA installers of the same payloads, under Wine in one prefix.
#
#   bench/solid/run.sh [RUNS]     (default 3; work files in $BENCH_DIR, default build/solid-bench;
#                                  LEVELS="0 ... 9" the levels of the table, default all;
#                                  PAYLOADS="programs bench" the payloads, default both)
#
# Payloads:
#   programs  real Windows programs: the 32-bit PE DLLs that Debian's wine32 package ships
#             (/usr/lib/i386-linux-gnu/wine/i386-windows), in name order, up to 100,000,000 bytes
#   bench     gen_payload.py large (20 files, 300 MB: 10 text, 10 random)
# For each: the lzma setup at the default level, the zlib setup (the default), makensis with
# SetCompressor /SOLID lzma (bench.nsi) and an empty NSIS installer (its stub). Figures:
#   size      our package (the SETUPPACKAGE resource) against makensis's data (its installer less
#             the empty one), and the whole setup.exe against makensis's installer
#   install   `probe run setup.exe /S /D=...` against `probe run installer.exe /S /D=...` under
#             Wine (median of RUNS, alternating), programs payload
#   check     the CPU time of the setup's package checksum over the lzma setup.exe, to set
#             against the install's time
#   memory    peak resident sets of the lzma and zlib setups' /S runs and of the lzma build
#   build     wall seconds of stptool build against makensis, programs payload, default level
# and the level table: package bytes and build seconds of every level, programs payload, and the
# stream's size with and without the x86 branch filter (xz).
#   stub      what liblzma's decoder, the solid reader and the package check add to
#             setup-stub.exe (bench/solid/stub-share.sh, from a linker map)
#
# Output: printed and written to build/bench/solid.txt; raw logs in the work folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
runs=${1:-3}
levels=${LEVELS:-0 1 2 3 4 5 6 7 8 9}
payloads=${PAYLOADS:-programs bench}
work=$(mkdir -p "${BENCH_DIR:-build/solid-bench}" && cd "${BENCH_DIR:-build/solid-bench}" && pwd)
result=$root/build/bench/solid.txt
mkdir -p "$root/build/bench" "$work/logs"
logs=$work/logs
step() { echo "-- $*"; }
seconds() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.1f", (e - s) / 1e9 }'; }

bash scripts/deps
arch=$(bash scripts/win-arch)
if [ "$arch" != i686 ]; then
  echo "bench/solid: this machine runs 32-bit code only emulated; not measured" >&2
  exit 1
fi

step "programs: native stptool, Windows stubs, probe"
cmake --preset native -DSTP_BENCH=ON >/dev/null
cmake --build --preset native -j2 --target stptool package_checksum_cost >/dev/null
cmake --preset win >/dev/null
cmake --build --preset win -j2 --target setup_stub uninst_stub >/dev/null
stptool=$root/build/native/tools/stptool
stubs=$root/build/win/stubs
probe=$work/probe.exe
if [[ ! -f $probe || $probe -ot bench/install/probe.cpp ]]; then
  i686-w64-mingw32-g++-win32 -O2 -municode -static -D_WIN32_WINNT=0x0501 -DUNICODE -D_UNICODE \
    bench/install/probe.cpp -o "$probe" -lcomctl32 -lgdi32
fi

step "payloads"
if [ ! -f "$work/programs.txt" ]; then
  rm -rf "$work/programs"
  mkdir -p "$work/programs"
  total=0
  for f in $(ls /usr/lib/i386-linux-gnu/wine/i386-windows/*.dll | LC_ALL=C sort); do
    s=$(stat -c %s "$f")
    ((total + s <= 100000000)) || continue
    cp "$f" "$work/programs/"
    total=$((total + s))
  done
  echo "files=$(ls "$work/programs" | wc -l) bytes=$total" >"$work/programs.txt"
fi
if ! grep -q '^files=20 bytes=300000000 ' "$work/bench.txt" 2>/dev/null; then
  rm -rf "$work/bench"
  python3 bench/gen_payload.py large "$work/bench" | tail -n1 >"$work/bench.txt"
fi
# The product's main program (the demo's) joins both payloads, so that both installers install the
# same files.
demo_app=$root/build/win/products/demo/app/TavrelDemo.exe
cmake --build --preset win -j2 --target demo_app >/dev/null
cp "$demo_app" "$work/programs/"
cp "$demo_app" "$work/bench/"
cat "$work/programs.txt"
tail -n1 "$work/bench.txt"

product() {  # PAYLOAD -> product folder with the demo's strings and images
  local dir=$work/product-$1
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -r products/demo/images "$dir/"
  sed 's/^RequiredSpace *=.*/RequiredSpace = 300 MB/' products/demo/product.ini >"$dir/product.ini"
  cp -al "$work/$1" "$dir/payload"
  echo "$dir"
}
build() {  # PAYLOAD OUT ARGS... -> prints the wall seconds
  local dir start end
  dir=$(product "$1")
  start=$(date +%s%N)
  (cd "$dir" && nice -n 10 /usr/bin/time -f '%M' -o "$logs/build-$(basename "$2").kb" \
    "$stptool" build product.ini -o "$2" --stub-dir "$stubs" "${@:3}") \
    >"$logs/build-$(basename "$2").log" 2>&1
  end=$(date +%s%N)
  seconds "$start" "$end"
}
package_bytes() {  # SETUP
  "$stptool" info "$1" | awk -F'\t' '$1 == "STPFILE" && $2 == "SETUPPACKAGE" { print $4 }'
}
nsis() {  # PAYLOAD OUT -> prints the wall seconds
  local start end
  start=$(date +%s%N)
  nice -n 10 makensis -V2 -DPAYLOAD="$work/$1" -DOUTFILE="$2" bench/solid/bench.nsi \
    >"$logs/makensis-$(basename "$2").log" 2>&1
  end=$(date +%s%N)
  seconds "$start" "$end"
}

step "the empty NSIS installer"
mkdir -p "$work/empty"
makensis -V2 -DPAYLOAD="$work/empty" -DOUTFILE="$work/nsis-empty.exe" bench/solid/bench.nsi \
  >"$logs/makensis-empty.log" 2>&1
empty=$(stat -c %s "$work/nsis-empty.exe")

declare -A size time
for payload in $payloads; do
  step "$payload: stptool build (lzma, default level; zlib) and makensis /SOLID lzma"
  t=$(build "$payload" "$work/$payload-lzma.exe" --compression lzma)
  time[$payload-lzma]=$t
  t=$(build "$payload" "$work/$payload-zlib.exe")
  time[$payload-zlib]=$t
  t=$(nsis "$payload" "$work/$payload-nsis.exe")
  time[$payload-nsis]=$t
  size[$payload-lzma-package]=$(package_bytes "$work/$payload-lzma.exe")
  size[$payload-lzma]=$(stat -c %s "$work/$payload-lzma.exe")
  size[$payload-zlib]=$(stat -c %s "$work/$payload-zlib.exe")
  size[$payload-nsis]=$(stat -c %s "$work/$payload-nsis.exe")
  size[$payload-nsis-data]=$((size[$payload-nsis] - empty))
done

step "level table (programs payload)"
table=()
for level in $levels; do
  t=$(build programs "$work/level-$level.exe" --compression lzma --level "$level")
  table+=("$level $(package_bytes "$work/level-$level.exe") $t")
  rm -f "$work/level-$level.exe"
done

step "x86 branch filter (programs payload, files in name order, xz preset 9, one thread)"
# The package's stream without and with the filter in front of LZMA2, so that the choice of leaving
# it out stays a measured one.
x86_without=$(cd "$work/programs" && LC_ALL=C ls | xargs cat | xz -9 -T1 --check=crc32 | wc -c)
x86_with=$(cd "$work/programs" && LC_ALL=C ls | xargs cat |
  xz -T1 --check=crc32 --x86 --lzma2=preset=9 | wc -c)

step "installs under Wine (programs payload), $runs runs"
unset DISPLAY
# shellcheck source=../../scripts/wine-env.sh
source scripts/wine-env.sh "$work/wine"
export LANG=C.UTF-8
target=$WINEPREFIX/drive_c/bench
run() {  # NAME RUN PROGRAM
  rm -rf "${target:?}/$1"
  sync
  wine "$probe" run "$3" /S "/D=C:\\bench\\$1" >"$logs/$1-$2.probe" 2>&1 </dev/null
  grep -qx 'exit 0' "$logs/$1-$2.probe" || { cat "$logs/$1-$2.probe"; return 1; }
}
for ((i = 1; i <= runs; i++)); do
  if ((i % 2)); then
    run lzma "$i" "$work/programs-lzma.exe"
    run nsis "$i" "$work/programs-nsis.exe"
    run zlib "$i" "$work/programs-zlib.exe"
  else
    run zlib "$i" "$work/programs-zlib.exe"
    run nsis "$i" "$work/programs-nsis.exe"
    run lzma "$i" "$work/programs-lzma.exe"
  fi
done
# Peak memory of the /S runs: the wine command becomes the Windows process, so this is the
# setup's own maximum resident set, with its image (the package included) and Wine's own DLLs. Less
# the setup.exe's size it bounds the memory the setup itself takes; the zlib setup's peak beside it
# shows what the LZMA2 decoder adds.
for format in lzma zlib; do
  rm -rf "${target:?}/mem"
  /usr/bin/time -f '%M' -o "$logs/$format-peak-kb" wine "$work/programs-$format.exe" /S \
    '/D=C:\bench\mem' >/dev/null 2>&1 </dev/null
done
diff -r "$work/programs" "$target/lzma" -x Uninst.exe -x Uninst.dat >/dev/null ||
  { echo "FAIL: the lzma setup installed something else than the payload" >&2; exit 1; }
wine_env_stop
checksum=$("$root/build/native/bench/solid/package_checksum_cost" "$work/programs-lzma.exe")
step "stub: what the solid reader adds to setup-stub.exe"
stub_share=$(bash bench/solid/stub-share.sh "$work")

python3 - "$logs" "$runs" "$result" <<PY
import statistics, sys
logs, runs, result = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def ms(name):
    return statistics.median(
        int(next(l.split()[1] for l in open(f"{logs}/{name}-{i}.probe") if l.startswith("elapsed ")))
        for i in range(1, runs + 1))
lines = []
say = lines.append
say("solid-package benchmark: programs = $(cat "$work/programs.txt"), bench = gen_payload.py large")
sizes = {"programs": (${size[programs-lzma-package]}, ${size[programs-nsis-data]}, ${size[programs-lzma]},
                      ${size[programs-nsis]}, ${size[programs-zlib]})}
if "${size[bench-lzma]:-}":
    sizes["bench"] = (${size[bench-lzma-package]:-0}, ${size[bench-nsis-data]:-0}, ${size[bench-lzma]:-0},
                      ${size[bench-nsis]:-0}, ${size[bench-zlib]:-0})
for p, (lp, nd, ls_, ns, zs) in sizes.items():
    say(f"{p}: lzma package {lp:,} B vs makensis data {nd:,} B: ratio {lp / nd:.4f} (target <= 1)")
    say(f"{p}: lzma setup.exe {ls_:,} B vs makensis installer {ns:,} B: ratio {ls_ / ns:.4f} (target <= 1.03); zlib setup.exe {zs:,} B")
lz, ns_, zl = ms("lzma"), ms("nsis"), ms("zlib")
say(f"install /S under Wine, programs, median of {runs}: lzma {lz} ms, makensis {ns_} ms, zlib {zl} ms: ratio lzma/makensis {lz / ns_:.3f} (target <= 0.85)")
bl, bn = ${time[programs-lzma]}, ${time[programs-nsis]}
peak = {f: int(open(f"{logs}/{f}-peak-kb").read()) * 1024 for f in ("lzma", "zlib")}
image = ${size[programs-lzma]}
say(f"memory, programs: peak resident set of setup.exe /S under Wine: lzma {peak['lzma'] / 2**20:.1f} MiB, zlib {peak['zlib'] / 2**20:.1f} MiB (image and Wine's DLLs included); lzma less its {image / 2**20:.1f} MiB image: {(peak['lzma'] - image) / 2**20:.1f} MiB (target < 100 MiB)")
builder = int(open(f"{logs}/build-programs-lzma.exe.kb").read()) * 1024
say(f"memory, programs: peak resident set of stptool build --compression lzma: {builder / 2**20:.1f} MiB (target < 1024 MiB)")
say("setup's package check (native CPU time, the whole lzma setup.exe): $checksum")
say("$stub_share")
say(f"build, programs, default level: stptool {bl:.1f} s vs makensis {bn:.1f} s: ratio {bl / bn:.3f} (target <= 1.5); zlib build ${time[programs-zlib]} s")
if "bench" in sizes:
    say("build, bench payload: stptool lzma ${time[bench-lzma]:-} s, makensis ${time[bench-nsis]:-} s")
say("level table (programs): level, package bytes, build seconds; makensis data ${size[programs-nsis-data]} B in ${time[programs-nsis]} s")
say(f"x86 branch filter, programs: LZMA2 alone $x86_without B, with the filter in front $x86_with B: ratio {$x86_with / $x86_without:.4f}")
for row in """$(printf '%s\n' "${table[@]}")""".strip().splitlines():
    level, size, secs = row.split()
    say(f"  {level}  {int(size):>12,}  {float(secs):6.1f} s")
open(result, "w").write("\n".join(lines) + "\n")
print("\n".join(lines))
PY
