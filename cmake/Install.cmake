# Install rules (library, header, reference host, fta and its man page, docs),
# the CMake package and ftengine.pc for other programs.
#
# Every file belongs to one install component, and each component is one
# Debian package (debian/rules installs them one by one):
#   runtime  libftengine4     the engine library (libftengine.so.4.2 and its soname link)
#   ftwhole  libftwhole4      the capacity-free library (libftwhole.so.4.2 and its soname
#                             link; cmake/Ftwhole.cmake)
#   dev      libftengine-dev  headers, the .so links, static host libraries, CMake package,
#                             ftengine.pc and ftwhole.pc
#   tools    fta              fta, its man page, the docs, examples and the drawing schema
# Each shared library has a runtime package named after its soname, as
# Debian's policy wants: a further library gets its own component
# (`install(TARGETS lib LIBRARY ... COMPONENT <its> NAMELINK_COMPONENT dev)`),
# its own package in debian/control and debian/rules, and its own symbols
# file debian/<package>.symbols (the package build checks every exported
# symbol strictly); its headers, CMake package and .pc file join
# libftengine-dev with `COMPONENT dev`, and libftengine-dev depends on the
# new package.
include(CMakePackageConfigHelpers)
set(FT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ftengine)

install(TARGETS ftengine EXPORT ftengineTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/include/ftengine/ftengine.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ftengine COMPONENT dev)
install(EXPORT ftengineTargets NAMESPACE ftengine:: DESTINATION ${FT_CMAKE_DIR} COMPONENT dev)

# The reference host library for other hosts, and fta with its man page, made
# from the help texts of fta itself.
if(TARGET fthost)
  install(TARGETS fthost fthost_core EXPORT ftengineHostTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/host/include/fthost DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
  install(EXPORT ftengineHostTargets NAMESPACE ftengine:: DESTINATION ${FT_CMAKE_DIR} COMPONENT dev)
  install(TARGETS fta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)

  set(FT_MANPAGE ${CMAKE_BINARY_DIR}/fta.1)
  add_custom_command(OUTPUT ${FT_MANPAGE}
    COMMAND ${CMAKE_COMMAND} -DFTA=$<TARGET_FILE:fta> -DOUT=${FT_MANPAGE} -DVERSION=${PROJECT_VERSION}
            -DDOCDIR=${CMAKE_INSTALL_FULL_DOCDIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/fta_manpage.cmake
    DEPENDS fta ${CMAKE_SOURCE_DIR}/cmake/fta_manpage.cmake
    COMMENT "Writing the fta(1) man page from fta --help")
  add_custom_target(fta_manpage ALL DEPENDS ${FT_MANPAGE})
  install(FILES ${FT_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  if(FTENGINE_TESTS)
    add_test(NAME fta_manpage_matches_help
             COMMAND ${CMAKE_COMMAND} -DFTA=$<TARGET_FILE:fta> -DPAGE=${FT_MANPAGE}
                     -P ${CMAKE_SOURCE_DIR}/cmake/check_manpage.cmake)
  endif()
endif()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT tools)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT tools)
install(FILES ${CMAKE_SOURCE_DIR}/docs/drawing.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/ftengine COMPONENT tools)

# find_package(ftengine CONFIG [COMPONENTS fthost]).
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ftengineConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ftengineConfig.cmake INSTALL_DESTINATION ${FT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ftengineConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ftengineConfig.cmake ${CMAKE_BINARY_DIR}/ftengineConfigVersion.cmake
        DESTINATION ${FT_CMAKE_DIR} COMPONENT dev)

# pkg-config: the prefix is found from the .pc file's own place, so that the
# file stays right under another --prefix and inside the Debian package.
file(RELATIVE_PATH FT_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" FT_PC_TO_PREFIX "${FT_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/ftengine.pc.in ${CMAKE_BINARY_DIR}/ftengine.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/ftengine.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)


# Checks of the packaging and of the test scripts.
if(FTENGINE_TESTS)
  add_test(NAME test_summary_names_skipped_tests COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-test-summary.sh)
  add_test(NAME debian_symbols_match_exports
           COMMAND ${CMAKE_COMMAND} -DSYMBOLS=${CMAKE_SOURCE_DIR}/debian/libftengine4.symbols
                   -DEXPORTS=${CMAKE_SOURCE_DIR}/tests/exports.txt -P ${CMAKE_SOURCE_DIR}/cmake/check_symbols.cmake)
endif()
