# Puts the page together: web/page.html with each marker line replaced by a file:
# @PAGE_CSS@, @PAGE_JS@ and @WORKER_JS@ by web/page.css, page.js and worker.js, and
# @CORE_JS@ by the compiled core (CORE). Writes OUT.
# usage: cmake -DSOURCE=web -DCORE=rovlog_web_core.js -DOUT=rovlog-web.html -P web-page.cmake
cmake_minimum_required(VERSION 3.25)
set(markers PAGE_CSS PAGE_JS WORKER_JS CORE_JS)
set(files ${SOURCE}/page.css ${SOURCE}/page.js ${SOURCE}/worker.js ${CORE})
file(READ ${SOURCE}/page.html page)
foreach(marker file IN ZIP_LISTS markers files)
  file(READ ${file} text)
  string(TOLOWER "${text}" lower)
  # Text inside a script or style element ends at the first such closing tag, and
  # "<!--" in a script changes where it ends; a marker would be replaced in it.
  foreach(unsafe "</script" "</style" "<!--" ${markers})
    if(unsafe IN_LIST markers)
      string(TOLOWER "@${unsafe}@" unsafe)
    endif()
    string(FIND "${lower}" "${unsafe}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} holds \"${unsafe}\", which the page cannot hold")
    endif()
  endforeach()
  string(FIND "${page}" "@${marker}@" first)
  string(FIND "${page}" "@${marker}@" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${SOURCE}/page.html must hold @${marker}@ once")
  endif()
  string(REPLACE "@${marker}@" "${text}" page "${page}")
endforeach()
file(WRITE ${OUT} "${page}")
