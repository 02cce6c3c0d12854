#!/bin/sh
# The Windows packages of scripts/package.sh windows: the zip holds exactly
# the install tree (programs, DLLs, plugins, font, manuals, licences; nothing
# of the tests), every DLL the programs load is in it or is the system's,
# and the installer, run per user under Wine, puts the same files in place
# with a Start menu entry, an uninstall entry and (asked for) bin\ in the
# user's PATH, and takes them all away again. Prints the sizes.
#   check_windows_package.sh PACKAGE_DIR VERSION
set -u
dir=$1
version=$2
setup="$dir/zuvezuz-$version-windows-x64-setup.exe"
zip="$dir/zuvezuz-$version-windows-x64.zip"
[ -f "$setup" ] && [ -f "$zip" ] || { echo "no Windows packages in $dir (scripts/package.sh windows)"; exit 77; }
export WINEPREFIX="${ZUVEZUZ_WINEPREFIX:-$HOME/.cache/zuvezuz/wineprefix-window}"
export WINEDEBUG=-all
work=$(mktemp -d)
failures=0
cleanup() { wineserver -k 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

# The install tree, file by file; Qt's SVG writer only where Qt has it.
cat >"$work/expected" <<LIST
LICENSE.txt
Qt6Core.dll
Qt6Gui.dll
Qt6Network.dll
Qt6Widgets.dll
README.txt
bin/zuvezuzctl.exe
changelog.txt
copyright.txt
fonts/FreeMono.ttf
libgcc_s_seh-1.dll
libstdc++-6.dll
libwinpthread-1.dll
licenses/FreeMono.txt
licenses/GPL-2.txt
licenses/GPL-3.txt
licenses/LGPL-3.txt
licenses/Qt.txt
licenses/mingw-w64-gcc-runtime.txt
licenses/mingw-w64-winpthreads.txt
platforms/qwindows.dll
styles/qwindowsvistastyle.dll
zuvezuz.exe
zuvezuz.ico
zuvezuz.txt
zuvezuzctl.txt
LIST
unzip -Z1 "$zip" | grep -v '/$' | sed "s|^zuvezuz-$version/||" | grep -v '^Qt6Svg.dll$' | sort >"$work/zipped"
if diff -u "$work/expected" "$work/zipped" >"$work/diff"; then
    pass "the zip holds the install tree and nothing else"
else
    fail "the zip's files differ from the install tree: $(cat "$work/diff")"
fi

# Every DLL imported is shipped, or is one a Windows system has: those a
# fresh Wine prefix has in system32, and the API sets (api-ms-win-*), which
# Windows 10's loader resolves itself.
"$(dirname "$0")/prepare_wine_prefix.sh"
mkdir "$work/tree"
unzip -q "$zip" -d "$work/tree"
tree="$work/tree/zuvezuz-$version"
missing=""
for module in $(cd "$tree" && find . -iname '*.exe' -o -iname '*.dll'); do
    for import in $(x86_64-w64-mingw32-objdump -p "$tree/$module" | sed -n 's/^\tDLL Name: //p'); do
        lower=$(echo "$import" | tr 'A-Z' 'a-z')
        case "$lower" in api-ms-win-*) continue ;; esac
        if [ -z "$(find "$tree" -maxdepth 1 -iname "$import" | head -n1)" ] \
            && [ ! -f "$WINEPREFIX/drive_c/windows/system32/$lower" ]; then
            missing="$missing $module:$import"
        fi
    done
done
if [ -z "$missing" ]; then pass "every imported DLL is shipped or the system's"; else fail "DLLs neither shipped nor the system's:$missing"; fi
[ -n "$(unzip -p "$zip" "zuvezuz-$version/LICENSE.txt" | grep 'Apache License')" ] || fail "LICENSE.txt is not the Apache License"
unzip -p "$zip" "zuvezuz-$version/changelog.txt" | head -n1 | grep -q "^zuvezuz ($version)" \
    || fail "changelog.txt does not start with version $version"

# The installer, silently, per user, with bin\ put in the PATH.
target='C:\users\Public\zuvezuz-check'
unix_target="$WINEPREFIX/drive_c/users/Public/zuvezuz-check"
user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
rm -rf "$unix_target"
wine reg delete 'HKCU\Environment' /v Path /f >/dev/null 2>&1
wine "$setup" /S /ADDTOPATH "/D=$target"
code=$?
(cd "$unix_target" 2>/dev/null && find . -type f | sed 's|^\./||' | grep -v '^Qt6Svg.dll$' | sort) >"$work/installed"
printf '%s\n' uninstall.exe | cat - "$work/expected" | sort >"$work/expected-installed"
if [ "$code" -ne 0 ]; then
    fail "the installer ended with $code"
elif diff -u "$work/expected-installed" "$work/installed" >"$work/diff"; then
    pass "the installer puts the install tree in place"
else
    fail "installed files differ: $(cat "$work/diff")"
fi
[ -f "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/zuvezuz.lnk" ] \
    && pass "Start menu entry" || fail "no Start menu entry"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\zuvezuz'
wine reg query "$key" >"$work/key" 2>&1
if grep -q "DisplayVersion.*$version" "$work/key" && grep -qF "$target\\uninstall.exe" "$work/key" \
    && grep -qF "$target\\zuvezuz.exe,0" "$work/key"; then
    pass "uninstall entry with version and icon"
else
    fail "uninstall entry: $(cat "$work/key")"
fi
wine reg query 'HKCU\Environment' /v Path 2>/dev/null | grep -qF "$target\\bin" \
    && pass "bin\\ in the user's PATH" || fail "bin\\ not in the user's PATH"
wine "$unix_target/bin/zuvezuzctl.exe" --version >"$work/out" 2>&1 && grep -q '^zuvezuzctl ' "$work/out" \
    && pass "the installed zuvezuzctl.exe runs" || fail "installed zuvezuzctl.exe: $(cat "$work/out")"
wine "$unix_target/zuvezuz.exe" --version >"$work/out" 2>&1 && grep -q '^zuvezuz ' "$work/out" \
    && pass "the installed zuvezuz.exe starts with the DLLs beside it" || fail "installed zuvezuz.exe: $(cat "$work/out")"

echo "installer: $(stat -c %s "$setup") bytes; zip: $(stat -c %s "$zip") bytes; installed: $(du -sb "$unix_target" | cut -f1) bytes"

# The uninstaller (run in place, so that it can be waited for: it leaves
# only itself then).
wine "$unix_target/uninstall.exe" /S "_?=$target"
left=$(cd "$unix_target" 2>/dev/null && find . -type f | sed 's|^\./||')
[ "$left" = "uninstall.exe" ] && pass "the uninstaller removes the installed files" || fail "left after uninstalling: $left"
wine reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry stayed" || pass "the uninstall entry is gone"
wine reg query 'HKCU\Environment' /v Path 2>/dev/null | grep -qF "$target\\bin" \
    && fail "bin\\ stayed in the PATH" || pass "bin\\ is out of the PATH again"
[ -f "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/zuvezuz.lnk" ] \
    && fail "the Start menu entry stayed" || pass "the Start menu entry is gone"
rm -rf "$unix_target"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
