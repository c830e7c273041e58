# CPack post-build script (CPACK_POST_BUILD_SCRIPTS): finishes the packages
# CPack's DEB generator made, in the ways it cannot itself (CMake 3.25):
# - the .deb gets the Built-Using field, which names the source package and
#   version of the Debian package that owns the static libyaml linked into the
#   program (CPACK_KS_YAML_STATIC_LIBRARY), as dpkg-query reports them now,
#   e.g. "libyaml (= 0.2.5-1)";
# - the -dbgsym .ddeb gets correct md5sums (CPack writes them with its own
#   work-tree path in front) and, as Debian's debug packages have, a Source
#   field naming the main package and its documentation folder as a link to
#   the main package's, whose copyright and changelog cover it.
#
# - every file of both packages, and the packages themselves, carry one time
#   stamp: SOURCE_DATE_EPOCH where it is set, otherwise the time of the
#   source tree's last commit (CPACK_KS_SOURCE_DIR), otherwise that of the
#   changelog's latest entry; with the compiler's folder mappings
#   (CMakeLists.txt), two checkouts give byte-identical packages;
# - a .deb without a Depends field stops the build: dpkg-shlibdeps (Debian
#   package dpkg-dev) computes it, and CPack only warns when it cannot.
#
# Each package is unpacked with dpkg-deb -R and built again with dpkg-deb -b
# from the same tree, so everything else (the files, the other control
# fields) stays as CPack made it; owner and group are root, as CPack sets
# them, and the modes are Debian's whatever the builder's umask. Any failure stops the package build: a package without the field
# would hide which libyaml it carries.

function(ks_fail)
  message(FATAL_ERROR "deb_post_build: ${ARGN}")
endfunction()

find_program(KS_DPKG_QUERY dpkg-query)
find_program(KS_DPKG_DEB dpkg-deb)
if(NOT KS_DPKG_QUERY OR NOT KS_DPKG_DEB)
  ks_fail("dpkg-query and dpkg-deb are needed (Debian package dpkg)")
endif()
if(NOT CPACK_KS_YAML_STATIC_LIBRARY)
  ks_fail("CPACK_KS_YAML_STATIC_LIBRARY is not set")
endif()

# dpkg knows a file by the path its package installed; with a merged /usr the
# library may have been found through /lib, so the /usr form is tried as well.
file(REAL_PATH "${CPACK_KS_YAML_STATIC_LIBRARY}" library)
set(owner "")
foreach(candidate IN ITEMS "${CPACK_KS_YAML_STATIC_LIBRARY}" "${library}")
  string(REGEX REPLACE "^/(lib|lib32|lib64|libx32)/" "/usr/\\1/" usr_form "${candidate}")
  foreach(path IN ITEMS "${candidate}" "${usr_form}")
    execute_process(COMMAND ${KS_DPKG_QUERY} -S "${path}"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 0 AND out MATCHES "^([^:, ]+(:[a-z0-9-]+)?): ")
      set(owner "${CMAKE_MATCH_1}")
      break()
    endif()
  endforeach()
  if(owner)
    break()
  endif()
endforeach()
if(NOT owner)
  ks_fail("no Debian package owns ${CPACK_KS_YAML_STATIC_LIBRARY}; "
          "a package can only be built against libyaml from libyaml-dev")
endif()
execute_process(COMMAND ${KS_DPKG_QUERY} -W "-f=\${source:Package} (= \${source:Version})" "${owner}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE built_using ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT built_using MATCHES "^[a-z0-9][a-z0-9.+-]+ \\(= [0-9][A-Za-z0-9.+~:-]*\\)$")
  ks_fail("cannot read the source package of ${owner}: '${built_using}' ${err}")
endif()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  find_program(KS_GIT git)
  if(KS_GIT AND EXISTS "${CPACK_KS_SOURCE_DIR}/.git")
    execute_process(COMMAND ${KS_GIT} -C "${CPACK_KS_SOURCE_DIR}" log -1 --format=%ct
      RESULT_VARIABLE rc OUTPUT_VARIABLE epoch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
      set(epoch "")
    endif()
  endif()
endif()
if(epoch STREQUAL "")
  find_program(KS_DPKG_PARSECHANGELOG dpkg-parsechangelog)
  if(KS_DPKG_PARSECHANGELOG)
    execute_process(COMMAND ${KS_DPKG_PARSECHANGELOG} -l "${CPACK_KS_SOURCE_DIR}/packaging/changelog" -S Timestamp
      OUTPUT_VARIABLE epoch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  ks_fail("no time stamp for the package files: set SOURCE_DATE_EPOCH, or build from a git checkout")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
find_program(KS_TOUCH touch)
find_program(KS_CHMOD chmod)

# Unpacks `pkg` into `tree` for changes; ks_repack builds it again.
function(ks_unpack pkg tree)
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${KS_DPKG_DEB} -R "${pkg}" "${tree}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    ks_fail("dpkg-deb -R ${pkg} failed: ${err}")
  endif()
endfunction()
function(ks_repack pkg tree)
  # The modes Debian wants whatever the builder's umask: folders and
  # programs rwxr-xr-x, every other file rw-r--r-- (links keep theirs).
  execute_process(COMMAND ${KS_CHMOD} -R u=rwX,go=rX "${tree}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    ks_fail("cannot set the modes in ${tree}: ${err}")
  endif()
  # dpkg-deb takes the container's time stamp from SOURCE_DATE_EPOCH; the
  # files get it here, links included.
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${tree}/*")
  execute_process(COMMAND ${KS_TOUCH} -h -d "@${epoch}" "${tree}" ${entries} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    ks_fail("cannot set the time stamps in ${tree}: ${err}")
  endif()
  execute_process(COMMAND ${KS_DPKG_DEB} --root-owner-group -Zxz -b "${tree}" "${pkg}"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    ks_fail("dpkg-deb -b for ${pkg} failed: ${err}")
  endif()
  file(REMOVE_RECURSE "${tree}")
endfunction()

set(count 0)
foreach(pkg IN LISTS CPACK_PACKAGE_FILES)
  set(tree "${pkg}.tree")
  if(pkg MATCHES "-dbgsym_[^/]*\\.ddeb$")
    ks_unpack("${pkg}" "${tree}")
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/*")
    set(md5sums "")
    foreach(f IN LISTS files)
      if(NOT f MATCHES "^DEBIAN/")
        # Debug files are data, not programs (CPack keeps the program's mode).
        file(CHMOD "${tree}/${f}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        file(MD5 "${tree}/${f}" sum)
        string(APPEND md5sums "${sum}  ${f}\n")
      endif()
    endforeach()
    file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")
    # The source package it comes from, as Debian's debug packages name it,
    # so that lintian sees the doc link below point into the same source.
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "(^|\n)(Package: [^\n]*\n)" "\\1\\2Source: ${CPACK_DEBIAN_PACKAGE_NAME}\n" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK "${CPACK_DEBIAN_PACKAGE_NAME}"
      "${tree}/usr/share/doc/${CPACK_DEBIAN_PACKAGE_NAME}-dbgsym" SYMBOLIC)
    ks_repack("${pkg}" "${tree}")
  elseif(pkg MATCHES "\\.deb$")
    ks_unpack("${pkg}" "${tree}")
    file(READ "${tree}/DEBIAN/control" control)
    if(NOT control MATCHES "(^|\n)Depends: [^\n]")
      ks_fail("${pkg} has no Depends field: dpkg-shlibdeps, which computes it, is missing or failed "
              "(install the Debian package dpkg-dev: scripts/install-deps.sh package)")
    endif()
    if(control MATCHES "(^|\n)Built-Using:")
      ks_fail("${pkg} already has a Built-Using field")
    endif()
    string(FIND "${control}" "\nDescription:" at)
    if(at LESS 0)
      ks_fail("no Description field in the control file of ${pkg}")
    endif()
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${control}" 0 ${at} head)
    string(SUBSTRING "${control}" ${at} -1 tail)
    file(WRITE "${tree}/DEBIAN/control" "${head}Built-Using: ${built_using}\n${tail}")
    ks_repack("${pkg}" "${tree}")
    math(EXPR count "${count} + 1")
    message(STATUS "Built-Using: ${built_using} added to ${pkg}")
  endif()
endforeach()
if(NOT count EQUAL 1)
  ks_fail("expected one .deb among the package files, found ${count}: ${CPACK_PACKAGE_FILES}")
endif()
