# Makes the HTML manual of the Windows zip from mandoc's output: a style sheet
# inside the page, so that the one file reads well when opened from the folder,
# and CR LF line ends like the zip's other text.
# usage: cmake -DIN=HTML -DCSS=FILE -DOUT=FILE -P windows-manual.cmake
file(READ "${IN}" html)
file(READ "${CSS}" css)
string(FIND "${html}" "</style>" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${IN}: no style element to extend")
endif()
string(SUBSTRING "${html}" 0 ${at} head)
string(SUBSTRING "${html}" ${at} -1 tail)
set(html "${head}${css}  ${tail}")
string(REPLACE "\r\n" "\n" html "${html}")
string(REPLACE "\n" "\r\n" html "${html}")
file(WRITE "${OUT}" "${html}")
