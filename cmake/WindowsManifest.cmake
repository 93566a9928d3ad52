# Windows: embeds the application manifest of a command-line program (cmake/console.exe.manifest.in:
# long paths, Windows 10 and 11, no elevation) as its resource 1 of type 24 (RT_MANIFEST).
# Elsewhere it does nothing. Hanagumo.exe has a manifest of its own (app/).
function(hg_add_console_manifest target)
  if(NOT WIN32)
    return()
  endif()
  set(HG_MANIFEST_PROGRAM ${target})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/console.exe.manifest.in ${dir}/${target}.exe.manifest @ONLY)
  file(CONFIGURE OUTPUT ${dir}/manifest.rc CONTENT "1 24 \"${dir}/${target}.exe.manifest\"\n")
  target_sources(${target} PRIVATE ${dir}/manifest.rc)
  set_source_files_properties(${dir}/manifest.rc PROPERTIES OBJECT_DEPENDS ${dir}/${target}.exe.manifest)
endfunction()
