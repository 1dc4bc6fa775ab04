# The browser page (included by src/CMakeLists.txt in the emscripten build): moolark.js,
# moolark.wasm and moolark.data beside index.html in MOOLARK_WEB_OUTPUT. moolark.data holds the
# desktop build's asset folder, at /assets in the page's file system.
set(web_dir ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(moolark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${MOOLARK_WEB_OUTPUT} SUFFIX .js)

# The asset folder's own subfolders (the build folder around them holds CMake's files too).
file(GLOB asset_entries LIST_DIRECTORIES true RELATIVE ${MOOLARK_WEB_ASSETS} ${MOOLARK_WEB_ASSETS}/*)
set(packed)
foreach(entry ${asset_entries})
  if(IS_DIRECTORY ${MOOLARK_WEB_ASSETS}/${entry} AND NOT entry STREQUAL "CMakeFiles")
    list(APPEND packed "SHELL:--preload-file ${MOOLARK_WEB_ASSETS}/${entry}@/assets/${entry}")
    file(GLOB_RECURSE files ${MOOLARK_WEB_ASSETS}/${entry}/*)
    set_property(TARGET moolark APPEND PROPERTY LINK_DEPENDS ${files})
  endif()
endforeach()
if(NOT packed)
  message(FATAL_ERROR "no assets in '${MOOLARK_WEB_ASSETS}': build the desktop's moolark_assets first")
endif()
set_property(TARGET moolark APPEND PROPERTY LINK_DEPENDS ${web_dir}/page.js ${web_dir}/fetch.js)

target_link_options(moolark PRIVATE
  ${packed}
  "SHELL:--pre-js ${web_dir}/fetch.js"
  "SHELL:--pre-js ${web_dir}/page.js"
  -lidbfs.js
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  "SHELL:-sEXPORTED_RUNTIME_METHODS=['FS','UTF8ToString']")

add_custom_command(TARGET moolark POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${web_dir}/index.html ${MOOLARK_WEB_OUTPUT}/index.html)
