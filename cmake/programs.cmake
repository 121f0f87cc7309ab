# How mird's programs are built: where an installed program finds a shared
# libmird.

include(GNUInstallDirs)

# An installed program finds a shared libmird beside it in the install tree.
function(mird_install_rpath target)
  file(RELATIVE_PATH libdir_from_bindir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${libdir_from_bindir}")
endfunction()
