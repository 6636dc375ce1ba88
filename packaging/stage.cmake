# Run by CPack once the files are installed in its staging tree, before the Debian package is
# made of them: what Debian asks of a package's files and `make install` has no use for. The
# programs are stripped as Debian strips them, the manual pages compressed, and the copyright
# file, the compressed changelog and the lintian overrides added. gzip -n leaves out the name
# and time, so the same sources give the same package.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(name "${CPACK_DEBIAN_PACKAGE_NAME}")
set(doc "${root}/usr/share/doc/${name}")
set(source "${CPACK_VX_PACKAGING_DIR}")
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
             WORLD_EXECUTE)

function(vx_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${ARGN}: ${failed}")
  endif()
endfunction()

function(vx_gzip from to)
  execute_process(COMMAND gzip -9nc "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${from}: ${failed}")
  endif()
  file(CHMOD "${to}" FILE_PERMISSIONS ${file_mode})
endfunction()

function(vx_add from to)
  file(COPY_FILE "${from}" "${to}")
  file(CHMOD "${to}" FILE_PERMISSIONS ${file_mode})
endfunction()

file(GLOB programs "${root}/usr/bin/*")
if(NOT programs OR NOT CPACK_VX_STRIP)
  message(FATAL_ERROR "no program in ${root}/usr/bin, or no strip program")
endif()
vx_run("${CPACK_VX_STRIP}" --remove-section=.comment --remove-section=.note --strip-unneeded
       ${programs})

file(GLOB pages "${root}/usr/share/man/man1/*.1")
if(NOT pages)
  message(FATAL_ERROR "no manual page in ${root}/usr/share/man/man1")
endif()
foreach(page ${pages})
  vx_gzip("${page}" "${page}.gz")
  file(REMOVE "${page}")
endforeach()

# The changelog's newest entry must name the version being packaged.
file(STRINGS "${source}/changelog" head LIMIT_COUNT 1)
set(version "${CPACK_DEBIAN_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
if(NOT head MATCHES "^${name} \\(${version}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${head}\", not an entry for ${version}")
endif()

set(overrides "${root}/usr/share/lintian/overrides")
file(MAKE_DIRECTORY "${doc}" "${overrides}")
vx_add("${source}/copyright" "${doc}/copyright")
vx_gzip("${source}/changelog" "${doc}/changelog.Debian.gz")
vx_add("${source}/lintian-overrides" "${overrides}/${name}")

# Directories made on the way take the builder's umask: a package's are 0755 whatever it was.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
foreach(entry ${entries})
  if(IS_DIRECTORY "${entry}")
    file(CHMOD "${entry}" DIRECTORY_PERMISSIONS ${dir_mode})
  endif()
endforeach()
