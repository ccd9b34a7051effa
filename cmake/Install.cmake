# The install layout: the two programs in games/, the issue tables in share/hintarium/ (where the
# programs look for them, from their own folder), and with the desktop program its menu entry,
# icons and AppStream data; the manual pages, the licence and the settings example.
include(GNUInstallDirs)

set(HINTARIUM_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/hintarium)
# Debian finds the copyright and the changelog under the package name.
set(HINTARIUM_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/hintarium)

# The programs go where Debian puts the programs of a game package: games/ beside bin/, so that
# they find share/hintarium/ from their own folder as from bin/.
set(HINTARIUM_INSTALL_BINDIR games)
install(TARGETS hintarium-tool RUNTIME DESTINATION ${HINTARIUM_INSTALL_BINDIR})
if(TARGET hintarium)
  install(TARGETS hintarium RUNTIME DESTINATION ${HINTARIUM_INSTALL_BINDIR})
endif()

# Every file of the three issue table families, as `mti create` made them beside the program.
install(CODE "set(HINTARIUM_ISSUE_BUILD_DIR \"${PROJECT_BINARY_DIR}/share/hintarium\")
              set(HINTARIUM_ISSUE_DEST \"${HINTARIUM_INSTALL_DATADIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallIssueTables.cmake)
# The defaults are compiled in; the file goes out as the example of every key, for a system-wide
# /etc/xdg/hintarium/hintarium.ini or the user's own file.
install(FILES ${PROJECT_SOURCE_DIR}/resources/hintarium.ini DESTINATION ${HINTARIUM_INSTALL_DOCDIR}/examples)

# The manual pages and the Debian changelog go out compressed as Debian wants them (gzip -9n:
# no name, no time stamp); an edit of one reconfigures. The desktop program's page goes with it.
find_program(GZIP gzip REQUIRED)
function(hintarium_install_gzipped source name destination)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND ${GZIP} -9nc ${source} OUTPUT_FILE ${PROJECT_BINARY_DIR}/${name}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/${name}.gz DESTINATION ${destination})
endfunction()
hintarium_install_gzipped(${PROJECT_SOURCE_DIR}/docs/hintarium-tool.1 hintarium-tool.1 ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET hintarium)
  hintarium_install_gzipped(${PROJECT_SOURCE_DIR}/docs/hintarium.1 hintarium.1 ${CMAKE_INSTALL_MANDIR}/man1)
endif()
hintarium_install_gzipped(${PROJECT_SOURCE_DIR}/resources/debian/changelog changelog.Debian ${HINTARIUM_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright DESTINATION ${HINTARIUM_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/lintian-overrides RENAME hintarium
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

if(TARGET hintarium)
  set(desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
  install(FILES ${desktop}/org.example.Hintarium.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${desktop}/org.example.Hintarium.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  set(icons ${PROJECT_SOURCE_DIR}/resources/icons)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${icons}/hintarium-${size}.png RENAME hintarium.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${icons}/hintarium.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
