# Install rules for mird: the tool, the static library with its public
# header, a CMake package (mird::decoder), a pkg-config file and the man page.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# A project that pulls mird in with add_subdirectory links mird::decoder
# directly and rarely wants mird's files in its own install tree.
option(MIRD_INSTALL "Generate the install rules for mird" ${PROJECT_IS_TOP_LEVEL})

if(MIRD_INSTALL)
  set(MIRD_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mird)

  # The header sits directly in the include directory, so that installed
  # and in-tree consumers alike write #include <mird.h>. It uses inline
  # variables, hence C++17 for whoever includes it.
  target_include_directories(mird_decoder PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(mird_decoder INTERFACE cxx_std_17)
  set_target_properties(mird_decoder PROPERTIES EXPORT_NAME decoder)

  install(TARGETS mird RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS mird_decoder EXPORT mirdTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # Only the public interface: the other headers in decoder/ are internal.
  install(FILES ${mird_SOURCE_DIR}/decoder/mird.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${mird_SOURCE_DIR}/mird.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  install(EXPORT mirdTargets NAMESPACE mird:: DESTINATION ${MIRD_CMAKE_DIR})
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/mirdConfig.cmake.in
                                ${mird_BINARY_DIR}/mirdConfig.cmake
                                INSTALL_DESTINATION ${MIRD_CMAKE_DIR})
  write_basic_package_version_file(${mird_BINARY_DIR}/mirdConfigVersion.cmake
                                   VERSION ${mird_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${mird_BINARY_DIR}/mirdConfig.cmake ${mird_BINARY_DIR}/mirdConfigVersion.cmake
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
  configure_file(${CMAKE_CURRENT_LIST_DIR}/mird.pc.in ${mird_BINARY_DIR}/mird.pc @ONLY)
  install(FILES ${mird_BINARY_DIR}/mird.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
