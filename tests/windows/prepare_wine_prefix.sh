#!/bin/sh
# Makes (once) and prepares the Wine prefix the Windows stage runs in, named
# by WINEPREFIX. Wine hands a Windows program none of the QT_* variables of
# the Linux environment, so the prefix's own environment (HKCU\Environment)
# holds what ctest's environment holds on Linux: Qt's offscreen platform
# (zuvezuz.exe itself is started with -platform windows where it runs on a
# screen), the faces that platform draws with (FreeFont, which Linux's
# offscreen runs find through fontconfig), and Qt's log and test output on
# standard error (a program without a console otherwise logs to a debugger).
#   WINEPREFIX=... prepare_wine_prefix.sh
set -e
export WINEDEBUG=-all
wineserver -k 2>/dev/null || true
wineboot -i >/dev/null 2>&1
set_variable() { wine reg add 'HKCU\Environment' /v "$1" /d "$2" /f >/dev/null; }
set_variable QT_QPA_PLATFORM offscreen
set_variable QT_QPA_FONTDIR 'Z:\usr\share\fonts\truetype\freefont'
set_variable QT_FORCE_STDERR_LOGGING 1
wineserver -k 2>/dev/null || true
