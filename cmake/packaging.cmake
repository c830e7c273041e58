# Debian package of print_mnts, built with CPack from the install rules
# (`cpack -G DEB` in the build tree), and the tests that install the project
# and the package into temporary roots and run the installed program there.

set(KS_PACKAGE_MAINTAINER "print_mnts developers <print-mnts@localhost>"
  CACHE STRING "Maintainer field of the Debian package")

# Debian package names allow no underscore.
set(CPACK_PACKAGE_NAME "print-mnts")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KS_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print the default mount points of node images as YAML")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

set(CPACK_DEBIAN_PACKAGE_NAME "print-mnts")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
# Runtime dependencies are computed from the installed binary by
# dpkg-shlibdeps rather than listed by hand; with libyaml, libstdc++ and libgcc
# linked in, that is the C library alone.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary above this text and wraps it into the Description field.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "print_mnts is a tool of the Kestrova cluster-provisioning suite. It prints
the fixed list of host files that are mounted into node images (the host's
resolver configuration and system-registration files) as one YAML document
on standard output, after reading the controller configuration file
./etc/kestrova.conf. Manual pages: print_mnts(1), kestrova.conf(5).")

include(CPack)

if(KS_BUILD_TESTS)
  add_test(NAME package_install_layout
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/check_install.sh
            ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}/docs)
  set_tests_properties(package_install_layout PROPERTIES LABELS package TIMEOUT 300)

  add_test(NAME package_deb_installs_and_runs
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/check_deb.sh
            ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(package_deb_installs_and_runs PROPERTIES LABELS package TIMEOUT 600)

  # No program or library of the build tree may make the loader search the
  # working directory or a path relative to it. Runs after everything else,
  # since it reads every ELF file the build made.
  add_test(NAME build_tree_run_paths_are_absolute
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/check_run_paths.sh ${PROJECT_BINARY_DIR})
  add_test(NAME run_path_check_reports_unsound_paths
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/check_run_paths_reports.sh ${CMAKE_C_COMPILER})
  set_tests_properties(build_tree_run_paths_are_absolute run_path_check_reports_unsound_paths
    PROPERTIES LABELS package TIMEOUT 300)
endif()
