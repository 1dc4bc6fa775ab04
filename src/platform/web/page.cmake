# The browser page (included by src/CMakeLists.txt in the emscripten build): emcc writes
# moolark.js, moolark.wasm and moolark.data (the desktop build's asset folder, at /assets in the
# page's file system) into page-raw/, and tools/web/package makes the page of them in
# MOOLARK_WEB_OUTPUT (index.html, the files under content-hashed names, the service worker, the
# manifest and its icons, each compressed beside it).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(web_dir ${CMAKE_CURRENT_LIST_DIR})
set(raw_dir ${CMAKE_BINARY_DIR}/page-raw)
set_target_properties(moolark PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${raw_dir} SUFFIX .js)

# The asset folder's own subfolders (the build folder around them holds CMake's files too).
file(GLOB asset_entries LIST_DIRECTORIES true RELATIVE ${MOOLARK_WEB_ASSETS} ${MOOLARK_WEB_ASSETS}/*)
set(packed)
# The music is played from the game scene on: it comes after the first frame (the packager's
# --later), so that the first scenes' files arrive sooner.
set(later sounds/music)
foreach(entry ${asset_entries})
  if(IS_DIRECTORY ${MOOLARK_WEB_ASSETS}/${entry} AND NOT entry STREQUAL "CMakeFiles")
    set(parts ${entry})
    if(entry STREQUAL "sounds")
      file(GLOB parts LIST_DIRECTORIES true RELATIVE ${MOOLARK_WEB_ASSETS} ${MOOLARK_WEB_ASSETS}/sounds/*)
      list(REMOVE_ITEM parts ${later})
    endif()
    foreach(part ${parts})
      list(APPEND packed "SHELL:--preload-file ${MOOLARK_WEB_ASSETS}/${part}@/assets/${part}")
    endforeach()
    file(GLOB_RECURSE files ${MOOLARK_WEB_ASSETS}/${entry}/*)
    set_property(TARGET moolark APPEND PROPERTY LINK_DEPENDS ${files})
  endif()
endforeach()
if(NOT packed)
  message(FATAL_ERROR "no assets in '${MOOLARK_WEB_ASSETS}': build the desktop's moolark_assets first")
endif()
set(page_sources ${web_dir}/page.js ${web_dir}/fetch.js ${web_dir}/index.html ${web_dir}/loader.js ${web_dir}/sw.js
  ${web_dir}/manifest.webmanifest ${PROJECT_SOURCE_DIR}/assets/art/icon/moolark.svg ${PROJECT_SOURCE_DIR}/tools/web/package)
set_property(TARGET moolark APPEND PROPERTY LINK_DEPENDS ${page_sources})

target_link_options(moolark PRIVATE
  ${packed}
  "SHELL:--pre-js ${web_dir}/fetch.js"
  "SHELL:--pre-js ${web_dir}/page.js"
  -lidbfs.js
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  "SHELL:-sEXPORTED_RUNTIME_METHODS=['FS','UTF8ToString']")

set(package_flags)
if(MOOLARK_WEB_SIMD)
  set(package_flags --simd)
endif()
add_custom_command(TARGET moolark POST_BUILD
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/web/package ${raw_dir} ${MOOLARK_WEB_OUTPUT} ${package_flags}
    --later=${MOOLARK_WEB_ASSETS}/${later}@/assets/${later}
  VERBATIM)
