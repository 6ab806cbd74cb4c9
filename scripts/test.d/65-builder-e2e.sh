#!/usr/bin/env bash
# A product made outside the repository, built into a setup by `stptool build` and installed
# under Wine with the same walks as the demo, in English and in Chinese: other names, a Chinese
# display name, nested payload folders and its own pictures (tests/e2e/make-product.sh).
# Also: stptool.exe under Wine builds the same bytes as the Linux stptool (fixed --seed), with
# other numbers of jobs.
set -euo pipefail
# 32-bit programs run natively or emulated (scripts/with-i386; scripts/test runs stages so).
[ -n "${STP_I386:-}" ] || exec bash "$(dirname "$0")/../with-i386" bash "$0" "$@"
cd "${1:-$(dirname "$0")/../..}"
# shellcheck source=/dev/null
source tests/e2e/e2e-lib.sh
unset DISPLAY

e2e_build
cmake --build "$E2E_WIN" -j"$(nproc)" --target setup_stub uninst_stub stptool >/dev/null
stub_dir=$(dirname "$(find "$E2E_WIN" -name setup-stub.exe -not -path '*/CMakeFiles/*' | head -n1)")
stptool=$E2E_NATIVE/tools/stptool
stptool_exe=$E2E_WIN/tools/stptool.exe

run=$E2E_ROOT/build/builder-e2e
rm -rf "$run"
mkdir -p "$run/log"
log=$run/log
# The product folder lies outside the repository; its main program is a copy of the demo program
# (which writes launched.txt beside itself when started).
product=$(mktemp -d)/zephyr
trap 'rm -rf "$(dirname "$product")"' EXIT
# Beside it, a file over 16 MiB (compressed as zlib's stream) and one that does not compress
# (stored blocks), so that the comparison of the two builds below covers both compressors.
extra=$(dirname "$product")/extra
mkdir -p "$extra/media"
seq 1 3000000 >"$extra/media/numbers.txt"  # about 20.9 MB of text, cut to 17,000,000 bytes
truncate -s 17000000 "$extra/media/numbers.txt"
head -c 3000000 /dev/urandom >"$extra/media/noise.bin"
bash tests/e2e/make-product.sh "$product" "$E2E_APP" "$extra"
# Options of the product's own: a copyright line for the version details, the Start menu shortcut.
printf '[publisher]\nCopyright = (c) 2026 Zephyr Software\n[windows]\nStartMenu = true\n' \
  >>"$product/product.ini"

echo "-- stptool build (Linux) and stptool.exe build (Wine) give the same bytes"
(cd "$product" && "$stptool" build product.ini -o "$run/setup.exe" --stub-dir "$stub_dir" \
  --seed 7 --jobs 1 >"$log/build.out" 2>&1) || { cat "$log/build.out"; e2e_fail "stptool build failed"; }
"$stptool" verify "$run/setup.exe" >"$log/verify.out" || e2e_fail "built setup not sound: $log/verify.out"
e2e_prefix "$run/tool"
wine_env_run "$log/build-wine" "$stptool_exe" build "$product/product.ini" \
  -o "$run/setup-wine.exe" --stub-dir "$stub_dir" --seed 7 --jobs 3 ||
  e2e_fail "stptool.exe build failed: $log/build-wine.err"
wine_env_stop
cmp "$run/setup.exe" "$run/setup-wine.exe" || e2e_fail "stptool.exe under Wine built other bytes"
echo "same $(stat -c %s "$run/setup.exe") bytes from both"

echo "-- Version details and manifests, read with pefile and parsed as XML"
# The expected lines of tests/e2e/pe-details.py's output, one file each.
pe_expect() {  # PROGRAM(unix) OUT LINES...
  local program=$1 out=$2 line
  shift 2
  /usr/bin/python3 tests/e2e/pe-details.py "$program" >"$out" 2>&1 || e2e_fail "pe-details: $out"
  for line in "$@"; do grep -qxF -- "$line" "$out" || e2e_fail "$program: no line \"$line\" in $out"; done
}
vista='{e2011457-1546-43c5-a5fe-008deee3d3f0}'
seven='{35138b9a-5d96-4fbd-8e2d-a2440225f93a}'
newer=('{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' '{1f676c76-80e1-4239-95bb-83d0f6d0da78}'
       '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}')
common_controls='manifest dependency=win32 Microsoft.Windows.Common-Controls 6.0.0.0 * 6595b64144ccf1df *'
pe_expect "$run/setup.exe" "$log/pe-setup" 'file-version 2.5.0.0' 'product-version 2.5.0.0' \
  'string ProductName=Zephyr Notes' 'string CompanyName=Tavrel Software' \
  'string FileDescription=Zephyr Notes Setup' 'string ProductVersion=2.5' \
  'string FileVersion=2.5.0.0' 'string OriginalFilename=setup.exe' \
  'string LegalCopyright=(c) 2026 Zephyr Software' 'translation 0409 04b0' \
  'manifest executionLevel=requireAdministrator' "manifest supportedOS=$vista" "manifest supportedOS=$seven"
[ "$(grep -c '^manifest supportedOS=' "$log/pe-setup")" = 2 ] || e2e_fail "StartMenu alone changed the manifest"
grep -q '^manifest \(dependency\|dpiAware\)' "$log/pe-setup" && e2e_fail "StartMenu alone changed the manifest"
"$stptool" info "$run/setup.exe" >"$log/info" || e2e_fail "stptool info failed"
e2e_expect "$log/info" $'FileDescription\tZephyr Notes Setup'
# Each combination of DpiAware and VisualStyles, built with a small payload.
mkdir -p "$run/small"
cp "$product/files/Zephyr.exe" "$run/small/"
for combo in "true false" "false true" "true true"; do
  read -r dpi styles <<<"$combo"
  sed "s/^StartMenu = true/DpiAware = $dpi\nVisualStyles = $styles/" "$product/product.ini" \
    >"$product/combo.ini"
  "$stptool" build "$product/combo.ini" -o "$run/combo.exe" --stub-dir "$stub_dir" \
    --payload "$run/small" >"$log/combo.out" 2>&1 || e2e_fail "build $combo: $log/combo.out"
  lines=('manifest executionLevel=requireAdministrator' "manifest supportedOS=$vista"
         "manifest supportedOS=$seven")
  for id in "${newer[@]}"; do lines+=("manifest supportedOS=$id"); done
  [ "$dpi" = true ] && lines+=('manifest dpiAware=true/pm' 'manifest dpiAwareness=PerMonitorV2, PerMonitor')
  [ "$styles" = true ] && lines+=("$common_controls")
  pe_expect "$run/combo.exe" "$log/pe-combo" "${lines[@]}"
  [ "$(grep -c '^manifest ' "$log/pe-combo")" = "${#lines[@]}" ] ||
    e2e_fail "DpiAware=$dpi VisualStyles=$styles: other manifest lines in $log/pe-combo"
done
rm -f "$product/combo.ini" "$run/combo.exe"

payload=$product/files
en="Setup - Zephyr Notes"
zh="安装向导 - 西风笔记"
app_title="Tavrel Demo"  # the copied demo program keeps its own window title

# --- English ----------------------------------------------------------------------------------
unset DISPLAY  # the tool run's Xvfb has ended; the new prefix starts its own
e2e_prefix "$run/en"
export LANG=C.UTF-8
echo "-- English wizard, pages 1 to 4"
e2e_start "$log/en-setup.out" "$run/setup.exe"
setup=$E2E_PID
e2e_drive "$log/en-1" wait "$en" 60000 dump
e2e_shot builder-en-1-welcome
e2e_shown "$log/en-1" "Welcome to the Zephyr Notes 2.5 Setup Wizard"
e2e_button "$log/en-1" "vis|ena" "&Next >"
e2e_drive "$log/en-2" wait "$en" click "&Next >" dump
e2e_shown "$log/en-2" "License Agreement"
e2e_drive "$log/en-3" wait "$en" click "I &Agree" dump
e2e_shot builder-en-3-folder
e2e_shown "$log/en-3" "Select Destination Location"
e2e_expect "$log/en-3" '\Zephyr'
target='C:\Zephyr Test\Notes'
e2e_drive "$log/en-3-typed" wait "$en" type "$target" dump
e2e_button "$log/en-3-typed" "vis|ena" "&Install"
e2e_drive "$log/en-4" wait "$en" click "&Install" until "&Finish" 120000 dump
e2e_shot builder-en-4-finish
e2e_shown "$log/en-4" "Completing the Zephyr Notes Setup Wizard"
e2e_expect "$log/en-4" "|pos=100"
installed=$(e2e_unix_path "$target")
diff -r --exclude=Uninst.exe --exclude=Uninst.dat "$payload" "$installed" >"$log/en-diff" 2>&1 ||
  e2e_fail "installed files differ: $log/en-diff"
[ -f "$installed/docs/guide/en/start.txt" ] || e2e_fail "the nested payload folder is missing"
lnk=$(find -L "$WINEPREFIX/drive_c/users" "$HOME" -name 'Zephyr Notes.lnk' -path '*Desktop*' 2>/dev/null | head -n1)
[ -n "$lnk" ] || e2e_fail "no desktop shortcut"
lnkinfo "$lnk" >"$log/en-lnk" 2>&1
e2e_expect "$log/en-lnk" 'C:\Zephyr Test\Notes\Zephyr.exe'
e2e_uninstall_entry "Zephyr Notes" CP437 "$log/en-reg"
e2e_expect "$log/en-reg" 'DisplayName    REG_SZ    Zephyr Notes'
e2e_expect "$log/en-reg" 'DisplayVersion    REG_SZ    2.5'
e2e_expect "$log/en-reg" 'DisplayIcon    REG_SZ    C:\Zephyr Test\Notes\Zephyr.exe'
e2e_expect "$log/en-reg" 'InstallLocation    REG_SZ    C:\Zephyr Test\Notes'
e2e_expect "$log/en-reg" "InstallDate    REG_SZ    $(date +%Y%m%d)"
# KiB of the files the install wrote: the package's, not the install record beside them.
kib=$(find "$installed" -type f -not -name Uninst.dat -printf '%s\n' | awk '{ s += $1 } END { printf "0x%x", int((s + 1023) / 1024) }')
e2e_expect "$log/en-reg" "EstimatedSize    REG_DWORD    $kib"
e2e_expect "$log/en-reg" 'NoModify    REG_DWORD    0x1'
e2e_expect "$log/en-reg" 'NoRepair    REG_DWORD    0x1'
pe_expect "$installed/Uninst.exe" "$log/pe-uninst" 'file-version 2.5.0.0' \
  'string FileDescription=Zephyr Notes Uninstaller' 'string OriginalFilename=Uninst.exe' \
  'string ProductName=Zephyr Notes' 'manifest executionLevel=requireAdministrator'
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
lnkinfo "$start_menu/Zephyr Notes.lnk" >"$log/en-start-lnk" 2>&1 || e2e_fail "no Start menu shortcut"
e2e_expect "$log/en-start-lnk" 'C:\Zephyr Test\Notes\Zephyr.exe'
e2e_drive "$log/en-5" wait "$en" click "&Finish" gone
e2e_exit_code "$setup" 0 "setup.exe (installed)"
e2e_wait_file "$installed/launched.txt" 20 || e2e_fail "the product was not started on Finish"
e2e_drive "$log/en-app" wait "$app_title" close gone
wine_env_stop

# --- Chinese, code page 936 -------------------------------------------------------------------
echo "-- Chinese wizard, pages 1 to 4"
export LANG=zh_CN.UTF-8
unset DISPLAY
e2e_prefix "$run/zh"
e2e_start "$log/zh-setup.out" "$run/setup.exe"
setup=$E2E_PID
e2e_drive "$log/zh-1" wait "$zh" 60000 dump
e2e_shot builder-zh-1-welcome
e2e_shown "$log/zh-1" "欢迎使用 西风笔记 V2.5"
e2e_drive "$log/zh-2" wait "$zh" click "下一步" dump
e2e_shown "$log/zh-2" "西风笔记 用户许可协议"
e2e_drive "$log/zh-3" wait "$zh" click "我同意" type 'C:\西风 测试' dump
e2e_button "$log/zh-3" "vis|ena" "安 装"
e2e_drive "$log/zh-4" wait "$zh" click "安 装" until "完 成" 120000 dump
e2e_shot builder-zh-4-finish
e2e_shown "$log/zh-4" "西风笔记 V2.5 安装成功。"
e2e_uninstall_entry "西风笔记" GBK "$log/zh-reg"
e2e_expect "$log/zh-reg" 'DisplayName    REG_SZ    西风笔记'
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
lnkinfo "$start_menu/西风笔记.lnk" >"$log/zh-start-lnk" 2>&1 || e2e_fail "no Chinese Start menu shortcut"
# lnkinfo shows the ANSI local path in its own code page; the working directory is UTF-16.
e2e_expect "$log/zh-start-lnk" 'C:\西风 测试\'
e2e_drive "$log/zh-5" wait "$zh" click "完 成" gone
e2e_exit_code "$setup" 0 "setup.exe (Chinese)"
zh_installed=$(e2e_unix_path 'C:\西风 测试')
e2e_wait_file "$zh_installed/launched.txt" 20 || e2e_fail "the product was not started on Finish"
diff -r --exclude=launched.txt --exclude=Uninst.exe --exclude=Uninst.dat "$payload" "$zh_installed" >"$log/zh-diff" 2>&1 ||
  e2e_fail "installed files differ: $log/zh-diff"
e2e_drive "$log/zh-app" wait "塔维演示" close gone
echo "-- Chinese Uninst.exe /S takes the Start menu shortcut and the entry"
rm -f "$zh_installed/launched.txt"  # written by the product, so not the uninstaller's to remove
wine_env_run "$log/zh-uninstall" "$zh_installed/Uninst.exe" /S || e2e_fail "Uninst.exe /S failed"
e2e_wait_gone "$zh_installed"
[ ! -e "$start_menu/西风笔记.lnk" ] || e2e_fail "the Start menu shortcut stayed"
e2e_uninstall_entry "西风笔记" GBK "$log/zh-reg-after"
e2e_reject "$log/zh-reg-after" 'DisplayName'
echo "-- Chinese setup.exe /S makes the Start menu shortcut; Uninst.exe /S takes it"
wine_env_run "$log/zh-silent" "$run/setup.exe" /S '/D=C:\ZhSilent' || e2e_fail "setup.exe /S (Chinese) failed"
lnkinfo "$start_menu/西风笔记.lnk" >"$log/zh-silent-start-lnk" 2>&1 ||
  e2e_fail "no Start menu shortcut after the Chinese /S"
e2e_expect "$log/zh-silent-start-lnk" 'C:\ZhSilent\Zephyr.exe'
wine_env_run "$log/zh-silent-uninstall" "$(e2e_unix_path 'C:\ZhSilent')/Uninst.exe" /S ||
  e2e_fail "Uninst.exe /S after the Chinese /S failed"
e2e_wait_gone "$(e2e_unix_path 'C:\ZhSilent')"
[ ! -e "$start_menu/西风笔记.lnk" ] || e2e_fail "the Start menu shortcut of the Chinese /S stayed"
wine_env_stop
echo "builder e2e passed; screenshots in $E2E_SHOTS"
