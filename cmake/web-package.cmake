# The browser page installed, and packaged as rovlog-web: the page in
# share/rovlog, beside where the command line's package would put its data, so
# that the program's --help finds it under the same prefix. A package build (the
# preset web-package) adds Debian's copyright file and changelogs. The page is
# the same bytes on every machine, so the package is for every architecture.
include(GNUInstallDirs)
set(web_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/rovlog-web)
install(FILES ${PROJECT_BINARY_DIR}/rovlog-web.html DESTINATION ${CMAKE_INSTALL_DATADIR}/rovlog)

include(cmake/gzip-docs.cmake)
set(web_docs CHANGELOG.md changelog.gz)
if(ROVLOG_PACKAGE)
  list(APPEND web_docs packaging/debian/changelog changelog.Debian.gz)
endif()
rovlog_gzip_docs(web_docs web_docs_gz ${web_docs})
install(FILES ${web_docs_gz} DESTINATION ${web_doc_dir})
if(ROVLOG_PACKAGE)
  install(FILES packaging/debian/copyright DESTINATION ${web_doc_dir})
else()
  install(FILES LICENSE DESTINATION ${web_doc_dir})
endif()

set(CPACK_PACKAGE_NAME rovlog-web)
set(CPACK_PACKAGE_VENDOR "the rovlog authors")
set(CPACK_PACKAGE_CONTACT "rovlog developers <rovlog@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert position-fix files into ROV logs in a browser")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "One HTML page, rovlog-web.html, that converts text files of position
fixes into 34-field ROV log records inside any current browser, offline and
opened from a file, byte for byte as the rovlog command does, and draws each
track. It needs no server and makes no network request.")
include(CPack)
