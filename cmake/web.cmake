# The browser page, rovlog-web.html: the converter compiled to WebAssembly by
# Emscripten, inlined (wasm as base64) with the page's own files into one HTML file
# that works opened from a file, with no server and no request.

# The page's worker reads the file and takes the log; the core calls it through
# Module.rovlog_read and Module.rovlog_write (src/page/web_entry.cpp).
# Bulk memory operations: memcpy and memset as single instructions, which every
# browser the page supports has (Chrome 75, Firefox 79, Safari 15).
# SIMD128 (Chrome 91, Firefox 89, Safari 16.4): the fast path's kernel for common lines.
target_compile_options(rovlog_core PRIVATE -mbulk-memory -msimd128)
target_compile_options(rovlog_page PRIVATE -mbulk-memory -msimd128)
add_executable(rovlog_web_core src/page/web_entry.cpp)
target_compile_options(rovlog_web_core PRIVATE -mbulk-memory -msimd128)
target_link_libraries(rovlog_web_core PRIVATE rovlog_page rovlog_flags)
set(web_exports _rovlog_web_start _rovlog_web_convert _rovlog_web_summary _rovlog_web_points
  _rovlog_web_point_count _rovlog_web_end _malloc _free)
list(JOIN web_exports "," web_exports)
target_link_options(rovlog_web_core PRIVATE
  -mbulk-memory -msimd128 -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_NAME=rovlog_core -sENVIRONMENT=worker,node
  -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_FUNCTIONS=${web_exports}
  -sEXPORTED_RUNTIME_METHODS=ccall)
set_target_properties(rovlog_web_core PROPERTIES SUFFIX .js)
# Emscripten's tools run under Node and need Debian's Node modules, which a Node
# from elsewhere, first on PATH, does not look in.
set_property(TARGET rovlog_web_core PROPERTY RULE_LAUNCH_LINK
  "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

set(web_parts ${PROJECT_SOURCE_DIR}/web/page.html ${PROJECT_SOURCE_DIR}/web/page.css
  ${PROJECT_SOURCE_DIR}/web/page.js ${PROJECT_SOURCE_DIR}/web/worker.js)
add_custom_command(OUTPUT rovlog-web.html
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/web
    -DCORE=$<TARGET_FILE:rovlog_web_core> -DOUT=${PROJECT_BINARY_DIR}/rovlog-web.html
    -P ${PROJECT_SOURCE_DIR}/cmake/web-page.cmake
  DEPENDS rovlog_web_core ${web_parts} cmake/web-page.cmake VERBATIM)
add_custom_target(web_page ALL DEPENDS rovlog-web.html)
