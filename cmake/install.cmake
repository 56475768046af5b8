# Installation and the Debian package.
#
#   PREFIX/bin/                         the programs
#   PREFIX/share/quillon/               the build's generated content (BUILD/assets, without what
#                                       only the build uses: the pass-phrase file, the plain
#                                       copies of the documents, CMake's files)
#   PREFIX/share/applications/          quillon.desktop (the desktop's menu entry)
#   PREFIX/share/icons/hicolor/256x256/apps/quillon.png   the generated icon
#   PREFIX/share/doc/quillon/           README.md, ARCHITECTURE.md
#
# The shipped documents name the bundled folder by its file:// address; a build's point at the
# build folder, so installing encrypts them again from their plain copies with the installed
# folder's address (the prefix given to cmake --install, or CMAKE_INSTALL_PREFIX for a package).
include(GNUInstallDirs)

install(TARGETS quillon quillon-config quillon-server quillon-adsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(quillon_assets ${CMAKE_BINARY_DIR}/assets)
install(DIRECTORY ${quillon_assets}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quillon
        PATTERN CMakeFiles EXCLUDE
        PATTERN cmake_install.cmake EXCLUDE
        PATTERN passphrase EXCLUDE
        PATTERN plain EXCLUDE
        PATTERN icon EXCLUDE)
install(FILES ${QUILLON_ROOT}/cmake/quillon.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${quillon_assets}/icon/quillon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${QUILLON_ROOT}/README.md ${QUILLON_ROOT}/ARCHITECTURE.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
")

# cpack -G DEB: the package's dependencies are the runtime libraries the programs link, as
# dpkg-shlibdeps finds them.
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillon maintainers <quillon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Third-person action game with its own ad mediation, for Linux")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
include(CPack)
