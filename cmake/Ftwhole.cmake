# libftwhole: the capacity-free analysis library (include/ftwhole/ftwhole.h),
# built from src/whole and the diagram core src/dd; only its C++ interface
# is visible. ftwhole_static keeps the internals reachable for the tests and
# benchmarks. The library is install component ftwhole (Debian package
# libftwhole4), its link, header, CMake targets (ftengine::ftwhole, component
# ftwhole of the ftengine package) and ftwhole.pc are component dev
# (libftengine-dev); see cmake/Install.cmake.
find_package(Threads REQUIRED)
file(GLOB FTW_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/whole/*.cpp ${CMAKE_SOURCE_DIR}/src/dd/*.cpp)
add_library(ftwhole_obj OBJECT ${FTW_SOURCES})
target_include_directories(ftwhole_obj PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(ftwhole_obj PUBLIC FTWHOLE_BUILDING FTWHOLE_VERSION="${PROJECT_VERSION}")
if(FTENGINE_CHECKED)
  # The diagram core's invariants are checked under the whole-tree engine too.
  target_compile_definitions(ftwhole_obj PUBLIC FTENGINE_CHECKED)
endif()
set_target_properties(ftwhole_obj PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

add_library(ftwhole SHARED $<TARGET_OBJECTS:ftwhole_obj>)
set_target_properties(ftwhole PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(ftwhole PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>
                                          $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(ftwhole PRIVATE Threads::Threads)
if(NOT WIN32)
  # Only namespace ftw leaves the library (debian/libftwhole4.symbols lists it).
  target_link_options(ftwhole PRIVATE "LINKER:--version-script=${CMAKE_SOURCE_DIR}/cmake/ftwhole.map")
  set_property(TARGET ftwhole APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/ftwhole.map)
endif()

add_library(ftwhole_static STATIC $<TARGET_OBJECTS:ftwhole_obj>)
target_include_directories(ftwhole_static PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(ftwhole_static PUBLIC FTWHOLE_BUILDING)
target_link_libraries(ftwhole_static PUBLIC Threads::Threads)

if(NOT WIN32)
  set(FTW_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ftengine)
  install(TARGETS ftwhole EXPORT ftwholeTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ftwhole NAMELINK_COMPONENT dev)
  install(FILES ${CMAKE_SOURCE_DIR}/include/ftwhole/ftwhole.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ftwhole
          COMPONENT dev)
  install(EXPORT ftwholeTargets NAMESPACE ftengine:: DESTINATION ${FTW_CMAKE_DIR} COMPONENT dev)
  file(RELATIVE_PATH FTW_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" FTW_PC_TO_PREFIX "${FTW_PC_TO_PREFIX}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/ftwhole.pc.in ${CMAKE_BINARY_DIR}/ftwhole.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/ftwhole.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endif()

# The Debian symbols file of libftwhole4 lists exactly the library's exports.
if(FTENGINE_TESTS AND NOT WIN32)
  add_test(NAME debian_ftwhole_symbols_match_library
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-cxx-symbols.sh
                   ${CMAKE_SOURCE_DIR}/debian/libftwhole4.symbols $<TARGET_FILE:ftwhole>)
endif()
