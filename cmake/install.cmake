# What `cmake --install` puts under the prefix, and the Debian package CPack
# makes of it (cpack -G DEB in the build directory).
foreach(program vardelo pcbhost)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# Manual pages and the changelog go in compressed, as Debian's policy has
# them (gzip -9n: the same bytes from every build).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed "")
foreach(pair "doc/vardelo.1;vardelo.1.gz" "doc/pcbhost.1;pcbhost.1.gz" "packaging/changelog;changelog.gz")
  list(GET pair 0 from)
  list(GET pair 1 to)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${to}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${GZIP_PROGRAM} ${CMAKE_SOURCE_DIR}/${from}
            ${CMAKE_BINARY_DIR}/packaging/${to}
    DEPENDS ${CMAKE_SOURCE_DIR}/${from} VERBATIM)
  list(APPEND compressed ${CMAKE_BINARY_DIR}/packaging/${to})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
install(FILES ${CMAKE_BINARY_DIR}/packaging/vardelo.1.gz ${CMAKE_BINARY_DIR}/packaging/pcbhost.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/examples/VARDELO.CFG
              ${CMAKE_SOURCE_DIR}/doc/examples/VARDELO.CFG.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/doc/examples/help DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/doc/examples/vardelo-door
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME vardelo)
set(CPACK_PACKAGE_VENDOR "Vardelo developers")
set(CPACK_PACKAGE_CONTACT "Vardelo developers <vardelo@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Each line of the long description within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "A door for PCBoard-compatible BBS hosts: the caller leaves one comment to\n the sysop, appended under the host's lock protocol to the main\n conference's message base.  pcbhost, a small stand-in host, lays out a\n sample system to try it on.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME_PREFIX vardelo)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (libc, libstdc++) found by dpkg-shlibdeps
# from the binaries themselves; ncursesw, which the door loads when its
# console opens, and libtelnet, which it loads when a telnet line opens, by
# name (the sonames libncursesw.so.6 and libtelnet.so.2).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6, libtelnet2")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
