# Debian package of print_mnts, built with CPack from the install rules
# (`cpack --config build/CPackConfig.cmake`, output in the build folder), and
# the tests that install the project and the package into temporary roots,
# run the installed program there and run lintian on the package.
#
# What Debian asks of a binary package beyond CPack's defaults: the copyright
# file and the changelog under share/doc/print-mnts (installed below), the
# manual pages compressed (docs/), the program stripped with its debug
# information in a -dbgsym package (CPack's DEBUGINFO), and the Built-Using
# field for the libyaml linked in and a sound -dbgsym package
# (packaging/deb_post_build.cmake, run by CPack after it has built them).

set(KS_PACKAGE_MAINTAINER "print_mnts maintainers <print-mnts@kestrova.dev>"
  CACHE STRING "Maintainer field of the Debian package")
# Build folders configured before the default above still hold the earlier
# one, whose host lintian rejects.
if(KS_PACKAGE_MAINTAINER STREQUAL "print_mnts developers <print-mnts@localhost>")
  set(KS_PACKAGE_MAINTAINER "print_mnts maintainers <print-mnts@kestrova.dev>"
    CACHE STRING "Maintainer field of the Debian package" FORCE)
endif()

set(ks_package_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/print-mnts)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${ks_package_docdir})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME print-mnts)

# Debian package names allow no underscore.
set(CPACK_PACKAGE_NAME "print-mnts")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KS_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "node-image mount list (print_mnts) and configuration checker (kestrova-conf)")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")

set(CPACK_DEBIAN_PACKAGE_NAME "print-mnts")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
# The package and CPack's work tree go into the build folder, wherever cpack
# is run from (cpack -B still chooses another).
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}")
# Strips the program and puts its debug information, under
# /usr/lib/debug/.build-id, into print-mnts-dbgsym_<version>_<arch>.ddeb.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_KS_YAML_STATIC_LIBRARY "${KS_YAML_STATIC_LIBRARY}")
set(CPACK_KS_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/deb_post_build.cmake")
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
etc/kestrova.conf in the working directory. kestrova-conf checks that
file before a deploy (every problem with its line, column and key, as text
or JSON), shows what the start-up makes of it and prints its JSON Schema,
installed under /usr/share/kestrova for editors. Manual pages:
print_mnts(1), kestrova-conf(1), kestrova.conf(5).")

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

  # The field check itself reports a package without Depends or Built-Using.
  add_test(NAME package_field_check_reports_missing_fields
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/check_deb_fields_reports.sh
            ${PROJECT_SOURCE_DIR}/packaging/check_deb_fields.sh)
  set_tests_properties(package_field_check_reports_missing_fields PROPERTIES LABELS package TIMEOUT 120)

  # Two checkouts in folders of different names, each built and packaged with
  # the README's commands, give byte-identical packages.
  add_test(NAME package_is_reproducible
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/check_reproducible.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(package_is_reproducible PROPERTIES LABELS package TIMEOUT 1200 SKIP_RETURN_CODE 77
    SKIP_REGULAR_EXPRESSION "(^|\n)skipped: ")

  # lintian on the package and its -dbgsym package, where lintian is installed.
  add_test(NAME package_deb_passes_lintian
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/check_lintian.sh ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}
            "${CMAKE_BUILD_TYPE}")
  set_tests_properties(package_deb_passes_lintian PROPERTIES LABELS package TIMEOUT 600 SKIP_RETURN_CODE 77
    SKIP_REGULAR_EXPRESSION "(^|\n)skipped: ")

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
