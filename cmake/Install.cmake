# Installing: `cmake --install build [--prefix DIR]` puts the program, the board simulator,
# the servers that exist, the data, the desktop entry and icon, the man page, the servers'
# systemd units, the kiosk autostart entry and the board's udev rule under the prefix.
# `make package` turns the same files into a Debian package (CPack, at the end).
set(ONDREL_SHARE ${CMAKE_INSTALL_DATADIR}/ondrel)
set(ONDREL_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS ondrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A bare "board_simulator" in /usr/bin would say nothing about whose it is.
install(PROGRAMS $<TARGET_FILE:board_simulator> DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME ondrel-board-simulator)

# Data, found by the program in share/ondrel beside its bin folder. The fonts are links to
# Debian's font packages (the package depends on them) rather than second copies.
install(DIRECTORY ${CMAKE_BINARY_DIR}/images ${CMAKE_BINARY_DIR}/sounds ${CMAKE_BINARY_DIR}/locales
        DESTINATION ${ONDREL_SHARE})
set(ONDREL_FONT_LINKS ${CMAKE_BINARY_DIR}/install-links/fonts)
file(MAKE_DIRECTORY ${ONDREL_FONT_LINKS})
file(CREATE_LINK ${ONDREL_FONT_PURISA} ${ONDREL_FONT_LINKS}/Purisa.ttf SYMBOLIC)
file(CREATE_LINK ${ONDREL_FONT_DIGITAL} ${ONDREL_FONT_LINKS}/Digital.ttf SYMBOLIC)
install(FILES ${ONDREL_FONT_LINKS}/Purisa.ttf ${ONDREL_FONT_LINKS}/Digital.ttf DESTINATION ${ONDREL_SHARE}/fonts)

# Desktop entry and its icon, drawn from the window icon (assets/icons/ondrel.svg).
set(ONDREL_ICON_SVG ${CMAKE_SOURCE_DIR}/assets/icons/ondrel.svg)
set(ONDREL_ICON_FILES)
foreach(size 48 64 128 256)
  set(output ${CMAKE_BINARY_DIR}/icons/${size}/ondrel.png)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
    COMMAND ${RSVG_CONVERT} --format=png -w ${size} -h ${size} -o ${output} ${ONDREL_ICON_SVG}
    DEPENDS ${ONDREL_ICON_SVG}
    COMMENT "Icon ${size}x${size}"
    VERBATIM)
  list(APPEND ONDREL_ICON_FILES ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${ONDREL_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${ONDREL_PACKAGING}/ondrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Not in /etc/xdg/autostart: starting at log-in is the kiosk owner's choice (README).
install(FILES ${ONDREL_PACKAGING}/ondrel-kiosk.desktop DESTINATION ${ONDREL_SHARE}/kiosk)

# Man page, made from the help page so that the two cannot drift apart. help2man runs a
# wrapper named like the program, which lays the help page out the way help2man reads it.
find_program(HELP2MAN help2man REQUIRED)
set(ONDREL_MAN ${CMAKE_BINARY_DIR}/man/ondrel.1)
add_custom_command(
  OUTPUT ${ONDREL_MAN}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/bin
  COMMAND ${CMAKE_COMMAND} -E copy ${ONDREL_PACKAGING}/help2man-wrapper.sh ${CMAKE_BINARY_DIR}/man/bin/ondrel
  COMMAND ${CMAKE_COMMAND} -E env ONDREL_PROGRAM=$<TARGET_FILE:ondrel>
          ${HELP2MAN} --no-info --version-string=${PROJECT_VERSION} "--name=scorer for electronic darts"
          --section=1 --include=${ONDREL_PACKAGING}/ondrel.h2m --output=${ONDREL_MAN} ${CMAKE_BINARY_DIR}/man/bin/ondrel
  DEPENDS ondrel ${ONDREL_PACKAGING}/ondrel.h2m ${ONDREL_PACKAGING}/help2man-wrapper.sh
  COMMENT "Man page ondrel.1"
  VERBATIM)
add_custom_target(ondrel_install_files ALL DEPENDS ${ONDREL_MAN} ${ONDREL_ICON_FILES})
install(FILES ${ONDREL_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The board's stable name, and the servers' system user. Both folders are read by udev and
# systemd under /usr/lib (the package's prefix); README says what to do for /usr/local.
install(FILES ${ONDREL_PACKAGING}/60-ondrel-dartboard.rules DESTINATION lib/udev/rules.d)

# The servers are installed when they are part of this build. Their units are written at
# install time, so that ExecStart names the program where this install put it.
function(_ondrel_install_servers)
  set(descriptions
      "ondrel-gameserver|Ondrel game server (network matches)"
      "ondrel-masterserver|Ondrel master server (list of open network games)"
      "ondrel-stats|Ondrel statistics service (web pages of uploaded matches)")
  set(any OFF)
  foreach(entry IN LISTS descriptions)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 server)
    list(GET entry 1 description)
    if(NOT TARGET ${server})
      continue()
    endif()
    set(any ON)
    install(TARGETS ${server} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(CODE "
      set(ONDREL_SERVER \"${server}\")
      set(ONDREL_SERVER_DESCRIPTION \"${description}\")
      set(ONDREL_SERVER_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${server}\")
      set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/${server}.service\")
      message(STATUS \"Installing: \${unit}\")
      configure_file(\"${ONDREL_PACKAGING}/server.service.in\" \"\${unit}\" @ONLY)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${unit}\")
    ")
  endforeach()
  if(any)
    install(FILES ${ONDREL_PACKAGING}/ondrel.sysusers DESTINATION lib/sysusers.d RENAME ondrel.conf)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _ondrel_install_servers)

# Debian package: `make package` (or `cpack` in the build folder) writes ondrel_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ondrel)
set(CPACK_PACKAGE_VENDOR "Ondrel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scorer for electronic darts")
set(CPACK_PACKAGE_DESCRIPTION
    "Ondrel reads the hits of an electronic dartboard on a serial line, runs x01, Cricket,
Shanghai, Killer and other games, shows a full-window scoreboard with sounds and spoken
names, and keeps every match in a local score database.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Ondrel developers <ondrel@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Libraries from what the programs actually link (dpkg-shlibdeps); the fonts the data links to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl4: the uploader opens it at run time, where dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-tlwg-purisa-ttf, fonts-dseg, libcurl4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "espeak-ng-espeak")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ONDREL_PACKAGING}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
