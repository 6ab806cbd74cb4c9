#!/usr/bin/env bash
# The wizard and the uninstaller in the user's language, under Wine: a product of its own
# publisher (tests/e2e/make-product.sh) carrying de, ja and pt-BR, run in one 64-bit prefix with the
# locale of each run set as a user's Windows would be. German, Japanese and Brazilian Portuguese
# walk the pages and every page shows that language's file's texts (a screenshot of page 3 each);
# each installs (Japanese names its shortcut with its own display name); the uninstaller of the
# German install, run in a French session, speaks German as the setup did;
# French, which the product does not carry, gets English; /LANG=ja in an English session gets
# Japanese; and every shipped language's texts fit their controls (tests/win32/wizard_fit_test.cpp)
# in a Japanese session.
set -euo pipefail
# 32-bit programs run natively or emulated (scripts/with-i386; scripts/test runs stages so).
[ -n "${STP_I386:-}" ] || exec bash "$(dirname "$0")/../with-i386" bash "$0" "$@"
cd "${1:-$(dirname "$0")/../..}"
# shellcheck source=/dev/null
source tests/e2e/e2e-lib.sh
unset DISPLAY
stage_start=$(date +%s)

e2e_build
stptool=$E2E_NATIVE/tools/stptool
run=$E2E_ROOT/build/languages-e2e
rm -rf "$run"
mkdir -p "$run/log"
log=$run/log
product=$(mktemp -d)/zephyr
trap 'rm -rf "$(dirname "$product")"' EXIT
bash tests/e2e/make-product.sh "$product" "$E2E_APP"
sed -i 's/^Version *= 2.5$/Version = 2.5\nLanguages = de, ja, pt-BR\nDisplayName.ja = ゼファー ノート/' \
  "$product/product.ini"
(cd "$product" && "$stptool" build product.ini -o "$run/setup.exe" --stub-dir "$E2E_WIN/stubs" \
  >"$log/build.out" 2>&1) || { cat "$log/build.out"; e2e_fail "stptool build failed"; }

# A text of a language file as a dump shows it (line breaks as \n), with the product's values.
text() {  # TAG KEY [NAME]
  local name=${3:-Zephyr Notes}
  python3 - "languages/$1.txt" "$2" "$name" <<'PY'
import sys
path, key, name = sys.argv[1:]
for line in open(path, encoding="utf-8"):
    k, sep, v = line.strip().partition("=")
    if sep and not k.startswith("#") and k.strip() == key:
        print(v.strip().replace("\\t", "\t").replace("%1", name).replace("%2", "2.5"))
        break
else:
    sys.exit(f"{path} has no {key}")
PY
}

e2e_prefix "$run/prefix"
# The East Asian faces a Japanese, Korean or Chinese Windows has; WenQuanYi stands in for them.
e2e_reg_import cjk '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
  '"MS UI Gothic"="WenQuanYi Micro Hei"' '"MS Gothic"="WenQuanYi Micro Hei"' \
  '"Meiryo UI"="WenQuanYi Micro Hei"' '"PMingLiU"="WenQuanYi Micro Hei"'

# Walks pages 1 to 3 in the language TAG (the session's locale LOCALE), checking each page's
# texts against the file; leaves the wizard on page 3.
walk() {  # TAG LOCALE NAME
  local tag=$1 name=${3:-Zephyr Notes} title
  title=$(text "$tag" FormCaption "$name")
  export LANG=$2
  echo "-- $tag ($LANG): pages 1 to 3"
  e2e_start "$log/$tag-setup.out" "$run/setup.exe" /LOG='C:\'"$tag.log"
  setup=$E2E_PID
  e2e_drive "$log/$tag-1" wait "$title" 60000 dump
  e2e_shown "$log/$tag-1" "$(text "$tag" Welcome "$name")"
  e2e_shown "$log/$tag-1" "$(text "$tag" WillInstall "$name")"
  e2e_button "$log/$tag-1" "vis|ena" "$(text "$tag" Next)"
  e2e_button "$log/$tag-1" "vis|ena" "$(text "$tag" Cancel)"
  e2e_drive "$log/$tag-2" wait "$title" click "$(text "$tag" Next)" dump
  e2e_shown "$log/$tag-2" "$(text "$tag" LicenseTitle)"
  e2e_shown "$log/$tag-2" "$(text "$tag" LicenseTip)"
  e2e_shown "$log/$tag-2" "$(text "$tag" Agreement "$name")"
  e2e_button "$log/$tag-2" "vis|ena" "$(text "$tag" Back)"
  e2e_drive "$log/$tag-3" wait "$title" click "$(text "$tag" Agree)" type "C:\\Zephyr $tag" dump
  e2e_shot "languages-$tag-3-folder"
  for key in FolderTitle FolderGroup DesktopIcon; do e2e_shown "$log/$tag-3" "$(text "$tag" $key)"; done
  for key in FolderTip SetupFolder; do e2e_shown "$log/$tag-3" "$(text "$tag" $key "$name")"; done
  local need free
  need=$(text "$tag" NeedSize) free=$(text "$tag" FreeSpace)
  e2e_shown "$log/$tag-3" "${need%Zephyr Notes}"
  e2e_shown "$log/$tag-3" "${free%Zephyr Notes}"
  e2e_button "$log/$tag-3" "vis|ena" "$(text "$tag" Install)"
  e2e_button "$log/$tag-3" "vis|ena" "$(text "$tag" Browse)"
}

walk de de_DE.UTF-8
echo "-- de: install, page 4, the entry"
e2e_drive "$log/de-4" wait "$(text de FormCaption)" check "$(text de DesktopIcon)" 0 \
  click "$(text de Install)" until "$(text de Finish)" 120000 dump
e2e_shown "$log/de-4" "$(text de Complete)"
e2e_shown "$log/de-4" "$(text de Close)"
e2e_shown "$log/de-4" "$(text de RunOnExit)"
e2e_drive "$log/de-5" wait "$(text de FormCaption)" check "$(text de RunOnExit)" 0 \
  click "$(text de Finish)" gone
e2e_exit_code "$setup" 0 "setup.exe (German)"
e2e_uninstall_entry "Zephyr Notes" CP437 "$log/de-reg"
e2e_expect "$log/de-reg" 'DisplayName    REG_SZ    Zephyr Notes'
e2e_expect "$log/de-reg" 'Language    REG_SZ    de'
tr -d '\r' <"$(e2e_unix_path 'C:\de.log')" >"$log/de.log"
e2e_expect "$log/de.log" "Language: de (the user's interface language 0x0407)"

echo "-- the uninstaller speaks the install's language in a French session"
export LANG=fr_FR.UTF-8
e2e_start "$log/de-uninst.out" "$(e2e_unix_path 'C:\Zephyr de')/Uninst.exe"
uninst=$E2E_PID
e2e_drive "$log/de-uninst" answer yes 60000 msgbox 60000
e2e_expect "$log/de-uninst" "msgbox $(text de UninstallCaption)|$(text de UninstallConfirm)"
e2e_expect "$log/de-uninst" "msgbox $(text de UninstallCaption)|$(text de UninstallComplete)"
e2e_exit_code "$uninst" 0 "Uninst.exe (German)"

# From page 3 in the language TAG: installs with the desktop shortcut, checks page 4 against the
# file, finishes without starting the product, finds the shortcut named with the language's
# display name, and removes the product with Uninst.exe /S.
install_and_remove() {  # TAG NAME
  local tag=$1 name=$2 title lnk folder
  title=$(text "$tag" FormCaption "$name")
  echo "-- $tag: install, page 4, the shortcut's name, Uninst.exe /S"
  e2e_drive "$log/$tag-4" wait "$title" click "$(text "$tag" Install)" \
    until "$(text "$tag" Finish)" 120000 dump
  for key in Complete Close RunOnExit; do e2e_shown "$log/$tag-4" "$(text "$tag" $key "$name")"; done
  e2e_drive "$log/$tag-5" wait "$title" check "$(text "$tag" RunOnExit "$name")" 0 \
    click "$(text "$tag" Finish)" gone
  e2e_exit_code "$setup" 0 "setup.exe ($tag)"
  lnk=$(find -L "$WINEPREFIX/drive_c/users" "$HOME" -name "$name.lnk" -path '*Desktop*' 2>/dev/null |
    head -n1)
  [ -n "$lnk" ] || e2e_fail "no desktop shortcut named $name.lnk"
  folder=$(e2e_unix_path "C:\\Zephyr $tag")
  wine_env_run "$log/$tag-uninstall" "$folder/Uninst.exe" /S || e2e_fail "Uninst.exe /S ($tag) failed"
  e2e_wait_gone "$folder"
  [ ! -e "$lnk" ] || e2e_fail "the shortcut $name.lnk stayed"
}

walk ja ja_JP.UTF-8 "ゼファー ノート"
install_and_remove ja "ゼファー ノート"
walk pt-BR pt_BR.UTF-8
install_and_remove pt-BR "Zephyr Notes"

echo "-- French is not carried: English"
export LANG=fr_FR.UTF-8
e2e_start "$log/fr-setup.out" "$run/setup.exe"
setup=$E2E_PID
e2e_drive "$log/fr-1" wait "$(text en FormCaption)" 60000 dump close gone
e2e_shown "$log/fr-1" "$(text en Welcome)"
e2e_exit_code "$setup" 0 "setup.exe (French session)"

echo "-- /LANG=ja in an English session: Japanese"
export LANG=C.UTF-8
e2e_start "$log/lang-setup.out" "$run/setup.exe" /LANG=ja
setup=$E2E_PID
e2e_drive "$log/lang-1" wait "$(text ja FormCaption "ゼファー ノート")" 60000 dump close gone
e2e_shown "$log/lang-1" "$(text ja Welcome "ゼファー ノート")"
e2e_exit_code "$setup" 0 "setup.exe (/LANG=ja)"

# The Windows stage measures the texts in an English session; here, with the East Asian faces and
# a Japanese session's system fonts, the same check again.
echo "-- every text fits its control, in a Japanese session"
fit=$E2E_ROOT/build/wintest/tests/win32/win32_wizard_fit_tests.exe
if [ ! -f "$fit" ]; then
  cmake --preset wintest >/dev/null
  cmake --build "$E2E_ROOT/build/wintest" -j"$(nproc)" --target win32_wizard_fit_tests >/dev/null
fi
export LANG=ja_JP.UTF-8
wine_env_run "$log/fit" "$fit" --gtest_color=no || { tail -n 30 "$log/fit.out"; e2e_fail "texts do not fit"; }
wine_env_stop

echo "languages e2e passed in $(($(date +%s) - stage_start)) s; screenshots in $E2E_SHOTS"
