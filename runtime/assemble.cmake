# Run by the pelmark_runtime target (cmake -P) with PROGRAM, the modules, RUNTIME_DIR, COMMON_DIR and
# SOURCE_DIR set. Copies rather than links the program: the program finds its folder through
# its own path, and a link would resolve to the build folder.
foreach(dir "${RUNTIME_DIR}/photo" "${RUNTIME_DIR}/plugin/tools"
            "${COMMON_DIR}/music" "${COMMON_DIR}/pk" "${COMMON_DIR}/npmk" "${COMMON_DIR}/qypmk")
  file(MAKE_DIRECTORY "${dir}")
endforeach()

file(COPY_FILE "${PROGRAM}" "${RUNTIME_DIR}/pelmark" ONLY_IF_DIFFERENT)
# The web engine module, loaded from beside the program.
file(COPY_FILE "${WEB_MODULE}" "${RUNTIME_DIR}/libpelmark_web.so" ONLY_IF_DIFFERENT)
# The sound device and the camera, loaded from beside the program at the first sound and the
# first capture.
file(COPY_FILE "${SOUND_MODULE}" "${RUNTIME_DIR}/libpelmark_sdl_sound.so" ONLY_IF_DIFFERENT)
file(COPY_FILE "${CAMERA_MODULE}" "${RUNTIME_DIR}/libpelmark_camera.so" ONLY_IF_DIFFERENT)
file(COPY_FILE "${SOURCE_DIR}/README.md" "${RUNTIME_DIR}/README.md" ONLY_IF_DIFFERENT)
# The lists the program only reads: the dialects offered and the quick phrases.
foreach(list dialect.ini chat.ini)
  file(COPY_FILE "${SOURCE_DIR}/${list}" "${RUNTIME_DIR}/${list}" ONLY_IF_DIFFERENT)
endforeach()
# The settings are the user's once written.
if(NOT EXISTS "${RUNTIME_DIR}/pelmark.ini")
  file(COPY_FILE "${SOURCE_DIR}/pelmark.ini" "${RUNTIME_DIR}/pelmark.ini")
endif()
