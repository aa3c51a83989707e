# Puts the page together: web/page.html with each marker line replaced by a file:
# @PAGE_CSS@, @PAGE_JS@ and @WORKER_JS@ by web/page.css, page.js and worker.js, and
# @CORE_JS@ by the compiled core (CORE). Writes OUT.
# usage: cmake -DSOURCE=web -DCORE=rovlog_web_core.js -DOUT=rovlog-web.html -P web-page.cmake
file(READ ${SOURCE}/page.html page)
foreach(part PAGE_CSS:${SOURCE}/page.css PAGE_JS:${SOURCE}/page.js
    WORKER_JS:${SOURCE}/worker.js CORE_JS:${CORE})
  string(REPLACE ":" ";" part ${part})
  list(GET part 0 marker)
  list(GET part 1 file)
  file(READ ${file} text)
  # Text inside a script or style element ends at the first such closing tag.
  string(TOLOWER "${text}" lower)
  foreach(closing "</script" "</style")
    string(FIND "${lower}" "${closing}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} holds \"${closing}\", which would end its element early")
    endif()
  endforeach()
  string(FIND "${page}" "@${marker}@" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SOURCE}/page.html has no @${marker}@")
  endif()
  string(REPLACE "@${marker}@" "${text}" page "${page}")
endforeach()
file(WRITE ${OUT} "${page}")
