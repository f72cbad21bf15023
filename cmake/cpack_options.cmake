# Read by cpack when it runs: DEB_BUILD_OPTIONS holding nostrip then keeps
# the programs' symbols in the package, as a packager asks with it.
if("$ENV{DEB_BUILD_OPTIONS}" MATCHES "(^|[ \t,])nostrip($|[ \t,])")
  set(CPACK_STRIP_FILES OFF)
endif()
