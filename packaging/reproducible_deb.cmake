# Run by cpack after it built the package: packs it again with dpkg-deb, every
# file's time set to the commit's (SOURCE_DATE_EPOCH) and the members in
# dpkg's own order, so that the same commit gives the same bytes on any
# machine and in any directory. (cpack stamps its archives with the time of
# the build.) The binaries lose their .comment section (compiler versions,
# which Debian's own strip removes too), and md5sums is written anew.
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(TOUCH touch REQUIRED)
find_program(OBJCOPY objcopy REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(directory "${deb}" DIRECTORY)
  set(tree "${directory}/reproducible")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${DPKG_DEB} --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE members RELATIVE "${tree}" "${tree}/usr/*")
  list(SORT members)
  set(sums "")
  foreach(member IN LISTS members)
    if(IS_SYMLINK "${tree}/${member}" OR IS_DIRECTORY "${tree}/${member}")
      continue()
    endif()
    file(READ "${tree}/${member}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND ${OBJCOPY} --remove-section=.comment "${tree}/${member}"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(MD5 "${tree}/${member}" sum)
    string(APPEND sums "${sum}  ${member}\n")
  endforeach()
  if(EXISTS "${tree}/DEBIAN/md5sums")
    file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")
  endif()
  execute_process(COMMAND find "${tree}" -exec ${TOUCH} -h -d @${CPACK_REST_API_SOURCE_DATE_EPOCH} {} +
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${CPACK_REST_API_SOURCE_DATE_EPOCH}
      ${DPKG_DEB} --root-owner-group -Zxz --build "${tree}" "${deb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
