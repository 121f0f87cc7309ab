# Install rules for mird: the programs, the library (static or shared) with
# its public headers, a CMake package (mird::decoder), a pkg-config file and
# the manual pages.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The manual pages carry the project's version and date.
configure_file(${PROJECT_SOURCE_DIR}/mird.1.in ${PROJECT_BINARY_DIR}/mird.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/mird-inspect.1.in ${PROJECT_BINARY_DIR}/mird-inspect.1 @ONLY)

# A project that pulls mird in with add_subdirectory links mird::decoder
# directly and rarely wants mird's files in its own install tree.
option(MIRD_INSTALL "Generate the install rules for mird" ${PROJECT_IS_TOP_LEVEL})

if(MIRD_INSTALL)
  set(MIRD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mird)

  # The headers sit directly in the include directory, so that installed
  # and in-tree consumers alike write #include <mird.h>.
  target_include_directories(mird_decoder PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

  if(MIRD_PROGRAMS)
    install(TARGETS mird mird-inspect RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_BINARY_DIR}/mird.1 ${PROJECT_BINARY_DIR}/mird-inspect.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  install(TARGETS mird_decoder EXPORT mirdTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
  # Only the public interface: the other headers in decoder/ are internal.
  install(FILES ${PROJECT_SOURCE_DIR}/decoder/include/mird.h
                ${PROJECT_BINARY_DIR}/decoder/include/mird_version.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  install(EXPORT mirdTargets NAMESPACE mird:: DESTINATION ${MIRD_CMAKE_DIR})
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/mirdConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/mirdConfig.cmake
                                INSTALL_DESTINATION ${MIRD_CMAKE_DIR})
  # While the major version is 0 a minor release may break the interface.
  if(PROJECT_VERSION_MAJOR EQUAL 0)
    set(MIRD_COMPATIBILITY SameMinorVersion)
  else()
    set(MIRD_COMPATIBILITY SameMajorVersion)
  endif()
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/mirdConfigVersion.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY ${MIRD_COMPATIBILITY})
  install(FILES ${PROJECT_BINARY_DIR}/mirdConfig.cmake ${PROJECT_BINARY_DIR}/mirdConfigVersion.cmake
          DESTINATION ${MIRD_CMAKE_DIR})

  # pkg-config wants paths under ${prefix} where possible, but GNUInstallDirs
  # allows absolute directories too (e.g. -DCMAKE_INSTALL_LIBDIR=/opt/lib).
  # The prefix is fixed here, at configure time: `cmake --install --prefix`
  # moves the files but does not rewrite mird.pc.
  if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
    set(MIRD_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  else()
    set(MIRD_PC_LIBDIR "\${exec_prefix}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  if(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
    set(MIRD_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
  else()
    set(MIRD_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  endif()
  # The C++ runtime a static link from C needs (decoder/CMakeLists.txt); a
  # shared libmird brings its own.
  set(MIRD_PC_LIBS_PRIVATE "")
  if(MIRD_CXX_RUNTIME)
    set(MIRD_PC_LIBS_PRIVATE "-l${MIRD_CXX_RUNTIME}")
  endif()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/mird.pc.in ${PROJECT_BINARY_DIR}/mird.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/mird.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
