# What `cmake --install` puts under the prefix, and the Debian package CPack
# makes of it (cpack -G DEB in the build directory).
foreach(program vardelo pcbhost)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/doc/vardelo.1 ${CMAKE_SOURCE_DIR}/doc/pcbhost.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/doc/examples/VARDELO.CFG
              ${CMAKE_SOURCE_DIR}/doc/examples/VARDELO.CFG.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/doc/examples/vardelo-door
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME vardelo)
set(CPACK_PACKAGE_VENDOR "Vardelo developers")
set(CPACK_PACKAGE_CONTACT "Vardelo developers <vardelo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "A door for PCBoard-compatible BBS hosts: the caller leaves one comment to the sysop,\n appended under the host's lock protocol to the main conference's message base.\n pcbhost, a small stand-in host, lays out a sample system to try it on.")
set(CPACK_PACKAGE_FILE_NAME_PREFIX vardelo)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (libc, libstdc++, ncursesw, tinfo) found by
# dpkg-shlibdeps from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
