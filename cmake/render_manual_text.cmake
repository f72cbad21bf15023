# Renders a manual page as plain ASCII text for the Windows ZIP, and fails
# when groff warns: a warning there is a character the text would lose
# (a glyph with no ASCII form that the page does not give one).
#
#   cmake -DGROFF=<groff> -DPAGE=<page.1> -DTEXT=<page.txt> -P render_manual_text.cmake
execute_process(
  COMMAND ${GROFF} -mandoc -Tascii -ww -P-bcou ${PAGE}
  OUTPUT_FILE ${TEXT}
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  file(REMOVE ${TEXT})
  message(FATAL_ERROR "groff cannot render ${PAGE} as ASCII whole:\n${warnings}")
endif()
