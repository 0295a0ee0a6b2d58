# Run by cpack after it wrote the Debian package (CPACK_POST_BUILD_SCRIPTS).
# cpack calls ldconfig from a postinst and a postrm of its own for the
# libraries in /usr/lib; a package with a postrm stays known to dpkg after
# `apt-get remove` (as "rc", for a purge to come). The package asks for
# ldconfig through a trigger instead, as Debian's own tools do, and has no
# maintainer scripts at all.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  file(WRITE "${tree}/DEBIAN/triggers" "activate-noawait ldconfig\n")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${package}" OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
