# The runtime folder the program runs from (see README.md here), assembled on every build:
# the program, the settings file, and the empty folders the program reads.
if(NOT TARGET pelmark)
  return()
endif()
add_custom_target(pelmark_runtime ALL
  COMMAND ${CMAKE_COMMAND}
    -DPROGRAM=$<TARGET_FILE:pelmark>
    -DWEB_MODULE=$<TARGET_FILE:pelmark_web>
    -DSOUND_MODULE=$<TARGET_FILE:pelmark_sdl_sound>
    -DCAMERA_MODULE=$<TARGET_FILE:pelmark_camera>
    -DRUNTIME_DIR=${PELMARK_RUNTIME_DIR}
    -DCOMMON_DIR=${PELMARK_COMMON_DIR}
    -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}
    -P ${CMAKE_CURRENT_LIST_DIR}/assemble.cmake
  COMMENT "Assembling the runtime folder ${PELMARK_RUNTIME_DIR}"
  VERBATIM)
add_dependencies(pelmark_runtime pelmark pelmark_web pelmark_sdl_sound pelmark_camera)
