# How mird's programs are built: their C++ settings, where they land in the
# build folder, and where an installed program finds a shared libmird.

include(GNUInstallDirs)

# One of mird's programs: built with the project's C++ settings, at the top
# of the build folder (build/mird, where the README's commands run it), and
# once installed it finds a shared libmird beside it in the install tree.
function(mird_program target)
  mird_cxx_target(${target})
  file(RELATIVE_PATH libdir_from_bindir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${libdir_from_bindir}"
                                             RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()
