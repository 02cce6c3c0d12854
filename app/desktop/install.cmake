# Install rules (Debian's layout under CMAKE_INSTALL_PREFIX) and the .deb
# package. Read at the end of the top-level list, once every program exists,
# so that a program another folder adds (zuvezuzctl) is installed when there.
include(GNUInstallDirs)

set(desktop_build ${PROJECT_BINARY_DIR}/app/desktop)

install(TARGETS zuvezuz zuvezuz-board-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET zuvezuzctl)
  install(TARGETS zuvezuzctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The MQTT bridge, its systemd unit (not enabled: the package has no
# maintainer scripts that would) and its settings under /etc, which are the
# administrator's (conffiles); the one that may hold a login is root's alone.
if(TARGET zuvezuz-bridge)
  install(TARGETS zuvezuz-bridge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/app/desktop/zuvezuz-bridge.service
    DESTINATION lib/systemd/system)
  install(FILES ${PROJECT_SOURCE_DIR}/app/desktop/bridge.conf DESTINATION /etc/zuvezuz
    PERMISSIONS OWNER_READ OWNER_WRITE)
  install(FILES ${PROJECT_SOURCE_DIR}/app/desktop/boards DESTINATION /etc/zuvezuz)
  install(FILES ${PROJECT_SOURCE_DIR}/app/desktop/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME zuvezuz)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/app/desktop/conffiles)
endif()
install(FILES ${desktop_build}/${ZUVEZUZ_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_build}/${ZUVEZUZ_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${desktop_build}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${ZUVEZUZ_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/app/desktop/copyright ${desktop_build}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zuvezuz)

# The .deb: `cpack -G DEB --config build/default/CPackConfig.cmake`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zuvezuz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop companion of an Ethernet I/O board")
set(CPACK_PACKAGE_DESCRIPTION
  "Sends an Ethernet I/O board its outputs over UDP and shows the status it\n"
  "reports; writes the board's network settings into its EEPROM over a serial\n"
  "port and shows the board's answer as a hex dump. Includes a board simulator\n"
  "for trying it without hardware.")
set(CPACK_PACKAGE_CONTACT "zuvezuz developers <zuvezuz@example.org>" CACHE STRING
  "Maintainer of the .deb")
# A native package's changelog, as Debian wants it: gzip -9n.
configure_file(${PROJECT_SOURCE_DIR}/app/desktop/changelog.in ${desktop_build}/changelog @ONLY)
execute_process(COMMAND sh -c "gzip -9n < changelog > changelog.gz"
  WORKING_DIRECTORY ${desktop_build} COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages are computed by dpkg-shlibdeps. What no link
# shows is named: Qt's platform plugins (loaded at run time) and the fonts the
# window's texts and control pictures are laid out for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2, fonts-freefont-ttf")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
