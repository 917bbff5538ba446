# Puts everything the page needs into one file: its template with the styles,
# the scripts and the guide in place of the markers. Run with cmake -P.

function(read_text path out)
  file(READ ${path} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Inlined text must not close the element that holds it.
function(inline_script path out)
  read_text(${path} text)
  string(REPLACE "</script" "<\\/script" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(inline_style path out)
  read_text(${path} text)
  string(REPLACE "</style" "<\\/style" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

read_text(${PAGE_DIR}/index.html page)
inline_style(${XTERM_DIR}/css/xterm.css xterm_style)
inline_style(${PAGE_DIR}/page.css page_style)
inline_script(${XTERM_DIR}/lib/xterm.js xterm_script)
inline_script(${PROGRAM} program_script)
inline_script(${PAGE_DIR}/terminal.js terminal_script)
inline_script(${PAGE_DIR}/files.js files_script)
inline_script(${PAGE_DIR}/program.js page_script)

read_text(${GUIDE} guide)
string(REPLACE "&" "&amp;" guide "${guide}")
string(REPLACE "<" "&lt;" guide "${guide}")
string(REPLACE ">" "&gt;" guide "${guide}")

foreach(marker xterm_style page_style xterm_script program_script terminal_script files_script
               page_script guide)
  string(REPLACE "@${marker}@" "${${marker}}" page "${page}")
endforeach()
string(REPLACE "@version@" "${VERSION}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
