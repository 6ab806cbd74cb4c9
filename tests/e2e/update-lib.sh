# An update as a publisher ships one, for the Wine stages that source this after e2e-lib.sh: two
# versions of "Acme Writer" made outside the repository (tests/e2e/make-product.sh), 3.2.1 with
# plugins/legacy.dll and 3.3.0, which drops it and ships plugins/new.dll instead.
#
#   update_make_products DIR KIND   KIND "id": the names carry the version ("Acme Writer 3.2",
#                                   "Acme Writer 3.3") and one Id names the entry; "plain": one
#                                   name for both, no Id. Sets UPDATE_V1, UPDATE_V2 (the setups),
#                                   UPDATE_NAME1, UPDATE_NAME2 (display names) and UPDATE_KEY.
#   update_check LOG-DIR OEM        v1 /S into C:\Upgrade Target, a file of the user's, v2 /S
#                                   without /D=, then the entry's QuietUninstallString: the prefix
#                                   must be as before v1 but for the user's file and its folder.
#                                   UPDATE_LANGUAGE=1 takes the Chinese names; UPDATE_WIZARD=TITLE
#                                   first opens v2's wizard (English) to see page 3's proposal.

update_make_products() {  # DIR KIND
  local dir=$1 kind=$2 base v
  base=$dir/base
  rm -rf "$dir"
  mkdir -p "$dir"
  bash tests/e2e/make-product.sh "$base" "$E2E_APP" >/dev/null
  local stub_dir
  stub_dir=$(dirname "$(find "$E2E_WIN" -name setup-stub.exe -not -path '*/CMakeFiles/*' | head -n1)")
  for v in 1 2; do
    cp -r "$base" "$dir/v$v"
    rm -rf "$dir/v$v/files/plugins"
    mkdir -p "$dir/v$v/files/plugins"
    local version name_en name_cn id_line=""
    if [ "$v" = 1 ]; then
      version=3.2.1
      printf 'legacy\r\n' >"$dir/v$v/files/plugins/legacy.dll"
    else
      version=3.3.0
      printf 'new\r\n' >"$dir/v$v/files/plugins/new.dll"
    fi
    if [ "$kind" = id ]; then
      name_en="Acme Writer ${version%.*}"
      name_cn="艾克米写作 ${version%.*}"
      id_line="Id            = Acme.Writer"
      UPDATE_KEY=Acme.Writer
    else
      name_en="Acme Writer"
      name_cn="艾克米写作"
    fi
    sed -i -e "s/^DisplayNameEn = .*/DisplayNameEn = $name_en/" \
      -e "s/^DisplayNameCn = .*/DisplayNameCn = $name_cn/" \
      -e "s/^Version       = .*/Version       = $version\n$id_line/" "$dir/v$v/product.ini"
    (cd "$dir/v$v" && "$E2E_NATIVE/tools/stptool" build product.ini -o "$dir/setup-v$v.exe" \
      --stub-dir "$stub_dir" >"$dir/build-v$v.out" 2>&1) ||
      { cat "$dir/build-v$v.out"; e2e_fail "stptool build of v$v failed"; }
  done
  UPDATE_V1=$dir/setup-v1.exe
  UPDATE_V2=$dir/setup-v2.exe
  if [ "$kind" = id ]; then
    UPDATE_NAME1=("Acme Writer 3.2" "艾克米写作 3.2")
    UPDATE_NAME2=("Acme Writer 3.3" "艾克米写作 3.3")
  else
    UPDATE_NAME1=("Acme Writer" "艾克米写作")
    UPDATE_NAME2=("Acme Writer" "艾克米写作")
    UPDATE_KEY=
  fi
}

# Runs a Windows program with its arguments (one string) under the driver and checks its exit code.
update_run() {  # LOG EXPECTED-EXIT PROGRAM(unix) ARGUMENTS
  local program
  program=$(winepath -w "$3" 2>/dev/null </dev/null)
  e2e_drive "$1" run 180000 "$program" "$4"
  e2e_expect "$1" "exit $2"
}

# The desktop's shortcuts, one name a line.
update_desktop_links() {
  find -L "$WINEPREFIX/drive_c/users" "$HOME" -path '*Desktop*' -name '*.lnk' -printf '%f\n' \
    2>/dev/null | sort -u
}

update_check() {  # LOG-DIR OEM
  local log=$1 oem=$2 i=${UPDATE_LANGUAGE:-0} run_dir=$1/..
  local name1=${UPDATE_NAME1[$i]} name2=${UPDATE_NAME2[$i]}
  local key=${UPDATE_KEY:-$name2} target='C:\Upgrade Target' installed
  installed=$(e2e_unix_path "$target")
  e2e_snapshot "$run_dir/update-before"
  update_run "$log/update-v1" 0 "$UPDATE_V1" '/S "/D=C:\Upgrade Target"'
  mkdir -p "$installed/notes"
  printf 'mine\r\n' >"$installed/notes/mine.txt"
  if [ -n "${UPDATE_WIZARD:-}" ]; then
    # v2's wizard proposes v1's folder on page 3, whatever its shortcut is called.
    local setup
    e2e_start "$log/update-wizard.out" "$UPDATE_V2"
    setup=$E2E_PID
    e2e_drive "$log/update-wizard" wait "$UPDATE_WIZARD" 60000 click "&Next >" click "I &Agree" \
      dump close gone
    e2e_shown "$log/update-wizard" "$target"
    e2e_exit_code "$setup" 0 "setup.exe (v2's wizard, closed on page 3)"
  fi
  update_run "$log/update-v2" 0 "$UPDATE_V2" '/S /LOG=C:\update.log'
  tr -d '\r' <"$(e2e_unix_path 'C:\update.log')" >"$log/update.log"
  e2e_expect "$log/update.log" "Install: update from 3.2.1"
  e2e_expect "$log/update.log" "Folder: C:\\Upgrade Target (an earlier installation's folder)"
  [ -f "$installed/plugins/legacy.dll" ] || e2e_fail "the update deleted v1's legacy.dll"
  [ -f "$installed/plugins/new.dll" ] || e2e_fail "the update did not install new.dll"
  # One entry, rewritten in place; one shortcut, of the new name.
  e2e_uninstall_entry "$key" "$oem" "$log/update-reg"
  e2e_expect "$log/update-reg" "DisplayName    REG_SZ    $name2"
  e2e_expect "$log/update-reg" 'DisplayVersion    REG_SZ    3.3.0'
  e2e_expect "$log/update-reg" "InstallLocation    REG_SZ    $target"
  if [ "$name1" != "$key" ]; then
    e2e_uninstall_entry "$name1" "$oem" "$log/update-reg-old"
    e2e_reject "$log/update-reg-old" "DisplayName"
  fi
  [ "$(update_desktop_links)" = "$name2.lnk" ] ||
    e2e_fail "desktop shortcuts after the update: $(update_desktop_links | tr '\n' ' ')"

  local quiet
  quiet=$(sed -n 's/^ *QuietUninstallString *REG_SZ *//p' "$log/update-reg")
  [ "$quiet" = "\"$target\\Uninst.exe\" /S" ] || e2e_fail "QuietUninstallString is '$quiet'"
  # The user's file stays: exit code 3, and it is named in the log.
  update_run "$log/update-uninstall" 3 "$installed/Uninst.exe" '/S /LOG=C:\update-uninstall.log'
  e2e_wait_gone "$installed/Uninst.exe"
  [ "$(cd "$installed" && find . -mindepth 1 | sort | tr '\n' ' ')" = "./notes ./notes/mine.txt " ] ||
    e2e_fail "left in $installed: $(cd "$installed" && find . -mindepth 1 | tr '\n' ' ')"
  rm -rf "$installed" "$(e2e_unix_path 'C:\update.log')" "$(e2e_unix_path 'C:\update-uninstall.log')"
  e2e_snapshot "$run_dir/update-after"
  e2e_same_as "$run_dir/update-before" "$run_dir/update-after" "update and uninstall"
}
