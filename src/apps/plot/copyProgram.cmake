# cmake -DSOURCE=file -DDESTINATION=file -P copyProgram.cmake: copies a script
# and makes the copy executable (rwxr-xr-x), whatever the source's mode.
get_filename_component(destinationDirectory "${DESTINATION}" DIRECTORY)
file(MAKE_DIRECTORY "${destinationDirectory}")
configure_file("${SOURCE}" "${DESTINATION}" COPYONLY)
file(CHMOD "${DESTINATION}" FILE_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(TOUCH "${DESTINATION}")
