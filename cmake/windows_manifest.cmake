# korvo_windows_manifest(PROGRAM LONG_PATH_AWARE OUTPUT): writes OUTPUT, the application manifest
# of PROGRAM.exe, for the program's resource script to embed. It states what is true of every
# Windows program here: the Windows versions it is made for, that it runs with the rights of the
# user who starts it, and no DPI awareness (no window scales its layout, so Windows scales them).
# LONG_PATH_AWARE (true or false) says whether every file call of the program copes with paths
# longer than MAX_PATH; only then may Windows hand it such paths.
function(korvo_windows_manifest program long_path_aware output)
  set(KORVO_MANIFEST_PROGRAM ${program})
  set(KORVO_MANIFEST_LONG_PATH_AWARE ${long_path_aware})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/app.manifest.in ${output} @ONLY)
endfunction()
