# Installation and the Debian packages.
#
#   PREFIX/bin/ (QUILLON_GAME_DIR)      the game (the package preset puts it in PREFIX/games)
#   PREFIX/bin/                         the maker's tools quillon-config, -server, -adsim
#   PREFIX/share/quillon/               the build's generated content (BUILD/assets, without what
#                                       only the build uses: the pass-phrase file, the plain
#                                       copies of the documents, CMake's files)
#   PREFIX/share/applications/          quillon.desktop (the desktop's menu entry)
#   PREFIX/share/metainfo/              the AppStream description
#   PREFIX/share/icons/hicolor/SIZExSIZE/apps/quillon.png   the generated icons (48 to 256 px)
#   PREFIX/share/man/man6, man1/        the man pages the programs print (--help-man)
#   PREFIX/share/doc/quillon/           README.md, ARCHITECTURE.md, copyright, changelog
#
# Two components: game (package quillon) and tools (package quillon-tools, the three tools and
# their man pages).
# The shipped documents name the bundled folder by its file:// address; a build's point at the
# build folder, so installing encrypts them again from their plain copies with the installed
# folder's address (the prefix given to cmake --install, or CMAKE_INSTALL_PREFIX for a package).
include(GNUInstallDirs)

set(QUILLON_GAME_DIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where the game is installed under the prefix (bin; games for a Debian package)")
set(QUILLON_MAINTAINER "The Quillon developers <quillon-maintainers@users.noreply.github.com>" CACHE STRING
    "Maintainer of the Debian packages (name <address>)")
install(TARGETS quillon RUNTIME DESTINATION ${QUILLON_GAME_DIR} COMPONENT game)
install(TARGETS quillon-config quillon-server quillon-adsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

# Man pages, compressed as Debian wants them.
set(man_dir ${CMAKE_BINARY_DIR}/man)
install(CODE "
  foreach(page quillon.6 quillon-config.1 quillon-server.1 quillon-adsim.1)
    execute_process(COMMAND gzip -9nkf \"${man_dir}/\${page}\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"cannot compress the man page \${page}\")
    endif()
  endforeach()
  execute_process(COMMAND gzip -9nc \"${CMAKE_BINARY_DIR}/packaging/changelog\"
                  OUTPUT_FILE \"${CMAKE_BINARY_DIR}/packaging/changelog.gz\")
" COMPONENT game)
install(FILES ${man_dir}/quillon.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES ${man_dir}/quillon-config.1.gz ${man_dir}/quillon-server.1.gz ${man_dir}/quillon-adsim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
configure_file(${QUILLON_ROOT}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)

set(quillon_assets ${CMAKE_BINARY_DIR}/assets)
install(DIRECTORY ${quillon_assets}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quillon COMPONENT game
        PATTERN CMakeFiles EXCLUDE
        PATTERN cmake_install.cmake EXCLUDE
        PATTERN passphrase EXCLUDE
        PATTERN plain EXCLUDE
        PATTERN hicolor EXCLUDE)  # (icon/quillon.png stays: the window's icon)
install(FILES ${QUILLON_ROOT}/cmake/quillon.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${QUILLON_ROOT}/packaging/io.github.quillon.Quillon.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
foreach(size 48 64 128 256)
  install(FILES ${quillon_assets}/icon/hicolor/${size}x${size}/quillon.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES ${QUILLON_ROOT}/README.md ${QUILLON_ROOT}/ARCHITECTURE.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)
# Each package's copyright file and changelog (changelog.gz, as Debian names it for a native
# package).
install(FILES ${QUILLON_ROOT}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillon COMPONENT game)
install(FILES ${QUILLON_ROOT}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillon-tools COMPONENT tools)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillon
        RENAME changelog.gz COMPONENT game)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillon-tools
        RENAME changelog.gz COMPONENT tools)

# The documents that carry the bundled folder's address, again for the installed folder.
install(CODE "
  set(share \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/quillon\")
  set(dest \"\$ENV{DESTDIR}\${share}\")
  foreach(rel UserDetails.xml:streaming bundled/account.xml:bundled bundled/global.xml:bundled)
    string(REPLACE \":\" \";\" parts \"\${rel}\")
    list(GET parts 0 plain)
    list(GET parts 1 folder)
    get_filename_component(name \"\${plain}\" NAME)
    file(READ \"${quillon_assets}/plain/\${plain}\" text)
    string(REPLACE \"file://${quillon_assets}/bundled\" \"file://\${share}/bundled\" text \"\${text}\")
    file(WRITE \"${CMAKE_BINARY_DIR}/install-plain/\${name}\" \"\${text}\")
    execute_process(COMMAND \"$<TARGET_FILE:quillon-config>\" encrypt \"${CMAKE_BINARY_DIR}/install-plain/\${name}\"
                            -o \"\${dest}/\${folder}/\${name}\" --passphrase-file \"${quillon_assets}/passphrase\"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"cannot encrypt \${plain} for the installed folder\")
    endif()
  endforeach()
" COMPONENT game)

# cpack -G DEB: two packages, quillon (the game and its content) and quillon-tools (the maker's
# three programs), their dependencies the runtime libraries the programs link, as dpkg-shlibdeps
# finds them; the programs are stripped.
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUILLON_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUILLON_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/quillon/quillon")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME quillon)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_GAME_DESCRIPTION "third-person action game with missions against waves of enemies
Quillon is a third-person action game: pick a mission, run, crouch and jump
through the level, aim over the shoulder and clear each objective's enemies.
It plays with keyboard and mouse or a gamepad, in a window or full screen,
and also runs headless with a built-in bot for tests and benchmarks.")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME quillon-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "tools for Quillon's configuration documents and ad network orders
The game maker's programs: quillon-config encrypts, decrypts, checks and
dumps the game's configuration documents; quillon-server serves them on the
loopback address; quillon-adsim runs the ad mediation against documents and
a sandbox network profile and writes a report page comparing network orders.")
include(CPack)
