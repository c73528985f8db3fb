# Install rules (library, header, reference host, fta and its man page, docs),
# the CMake package and ftengine.pc for other programs, and the Debian package.
include(CMakePackageConfigHelpers)
set(FT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ftengine)

install(TARGETS ftengine EXPORT ftengineTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/ftengine/ftengine.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ftengine)
install(EXPORT ftengineTargets NAMESPACE ftengine:: DESTINATION ${FT_CMAKE_DIR})

# The reference host library for other hosts, and fta with its man page, made
# from the help texts of fta itself.
if(TARGET fthost)
  install(TARGETS fthost fthost_core EXPORT ftengineHostTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/host/include/fthost DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT ftengineHostTargets NAMESPACE ftengine:: DESTINATION ${FT_CMAKE_DIR})
  install(TARGETS fta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(FT_MANPAGE ${CMAKE_BINARY_DIR}/fta.1)
  add_custom_command(OUTPUT ${FT_MANPAGE}
    COMMAND ${CMAKE_COMMAND} -DFTA=$<TARGET_FILE:fta> -DOUT=${FT_MANPAGE} -DVERSION=${PROJECT_VERSION}
            -P ${CMAKE_SOURCE_DIR}/cmake/fta_manpage.cmake
    DEPENDS fta ${CMAKE_SOURCE_DIR}/cmake/fta_manpage.cmake
    COMMENT "Writing the fta(1) man page from fta --help")
  add_custom_target(fta_manpage ALL DEPENDS ${FT_MANPAGE})
  install(FILES ${FT_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(FTENGINE_TESTS)
    add_test(NAME fta_manpage_matches_help
             COMMAND ${CMAKE_COMMAND} -DFTA=$<TARGET_FILE:fta> -DPAGE=${FT_MANPAGE}
                     -P ${CMAKE_SOURCE_DIR}/cmake/check_manpage.cmake)
  endif()
endif()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/cmake/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/docs/drawing.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/ftengine)

# find_package(ftengine CONFIG [COMPONENTS fthost]).
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/ftengineConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ftengineConfig.cmake INSTALL_DESTINATION ${FT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ftengineConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ftengineConfig.cmake ${CMAKE_BINARY_DIR}/ftengineConfigVersion.cmake
        DESTINATION ${FT_CMAKE_DIR})

# pkg-config: the prefix is found from the .pc file's own place, so that the
# file stays right under another --prefix and inside the Debian package.
file(RELATIVE_PATH FT_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" FT_PC_TO_PREFIX "${FT_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/ftengine.pc.in ${CMAKE_BINARY_DIR}/ftengine.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/ftengine.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# make package: one .deb with everything above under /usr; its Depends come
# from dpkg-shlibdeps on the library and fta.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ftengine)
set(CPACK_PACKAGE_VENDOR "ftengine developers")
set(CPACK_PACKAGE_CONTACT "ftengine developers <ftengine@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fault-tree analysis engine library and the fta command")
set(CPACK_PACKAGE_DESCRIPTION "libftengine verifies fault-tree drawings, finds minimal cut sets and\n\
computes unavailability, importance, reliability, frequency and uncertainty\n\
for a host editor through a C interface. The fta command runs the same\n\
analyses on JSON drawings and Open-PSA models. Also holds the C header, the\n\
reference host library, the CMake package and the pkg-config file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Building other programs on the reference host library takes these.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nlohmann-json3-dev, libpugixml-dev, pkg-config")
include(CPack)
