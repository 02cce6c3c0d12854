# The Windows install tree, which the installer and the portable zip both
# hold (scripts/package.sh windows):
#   zuvezuz.exe, Qt's DLLs, the mingw-w64 runtime, platforms\, styles\,
#   fonts\FreeMono.ttf, zuvezuz.txt and zuvezuzctl.txt (the manual pages),
#   README.txt, LICENSE.txt, copyright.txt, changelog.txt, licenses\ (those
#   of what ships beside the program), zuvezuz.ico, and bin\zuvezuzctl.exe
#   alone in its folder, so that putting bin\ in PATH brings no DLL with it.
# zuvezuzctl.exe's own rule (tools/ctl) puts it in bin\.
install(TARGETS zuvezuz RUNTIME DESTINATION .)
foreach(entry IN LISTS ZUVEZUZ_SHIPPED_FILES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 source)
  list(GET parts 1 folder)
  install(FILES ${source} DESTINATION ${folder})
endforeach()
install(FILES ${ZUVEZUZ_ICON_FILE} DESTINATION .)

# Version and licence texts as in the .deb (copyright, changelog), the
# licence in full, and the licence of each part shipped beside it, from the
# Debian packages it was built from.
set(windows_build ${PROJECT_BINARY_DIR}/app/windows)
set(CPACK_PACKAGE_CONTACT "zuvezuz developers <zuvezuz@example.org>" CACHE STRING
  "Maintainer named in the changelog")
configure_file(${PROJECT_SOURCE_DIR}/app/desktop/changelog.in ${windows_build}/changelog.txt @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES ${PROJECT_SOURCE_DIR}/app/desktop/copyright DESTINATION . RENAME copyright.txt)
install(FILES ${windows_build}/changelog.txt ${PROJECT_SOURCE_DIR}/app/windows/README.txt
  DESTINATION .)
set(ZUVEZUZ_THIRD_PARTY_LICENCES
  "/usr/share/doc/libqt6core6/copyright|Qt.txt"
  "/usr/share/doc/gcc-mingw-w64-base/copyright|mingw-w64-gcc-runtime.txt"
  "/usr/share/doc/mingw-w64-common/copyright|mingw-w64-winpthreads.txt"
  "/usr/share/doc/fonts-freefont-ttf/copyright|FreeMono.txt"
  "/usr/share/common-licenses/LGPL-3|LGPL-3.txt"
  "/usr/share/common-licenses/GPL-3|GPL-3.txt"
  "/usr/share/common-licenses/GPL-2|GPL-2.txt"
  CACHE STRING "Licence texts shipped in licenses\\ (SOURCE|NAME)")
foreach(entry IN LISTS ZUVEZUZ_THIRD_PARTY_LICENCES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 source)
  list(GET parts 1 name)
  install(FILES ${source} DESTINATION licenses RENAME ${name})
endforeach()
