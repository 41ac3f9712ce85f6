# Writes the man page platehouse(6) from the program's own --help with help2man; run as
#   cmake -DHELP2MAN=help2man -DPROGRAM=platehouse -DSUMMARY="..." -DOUT=platehouse.6 -P ManPage.cmake
# and leaves OUT.gz. The help is asked with no home and no XDG folders, so that its Files name the
# folders by their variables rather than the builder's, and the assets by where an install keeps
# them. The help's closing paragraphs ("Keys in the window:", "Exit status:") become sections of
# their own, where help2man would make them subsections of the options.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=HOME --unset=XDG_DATA_HOME --unset=XDG_CONFIG_HOME
    --unset=XDG_STATE_HOME "PLATEHOUSE_ASSETS=../share/platehouse beside the program"
    "${HELP2MAN}" --no-info --section=6 "--name=${SUMMARY}" --output=${OUT} "${PROGRAM}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man ${PROGRAM} failed: ${status}")
endif()
file(READ "${OUT}" page)
string(REGEX MATCHALL "\\.SS \"[^\"\n]*:\"\n\\.IP\n" headings "${page}")
foreach(heading IN LISTS headings)
  string(REGEX REPLACE "\\.SS \"([^\"\n]*):\"\n\\.IP\n" "\\1" name "${heading}")
  string(TOUPPER "${name}" name)
  string(REPLACE "${heading}" ".SH \"${name}\"\n" page "${page}")
endforeach()
file(WRITE "${OUT}" "${page}")
execute_process(COMMAND gzip -9nf "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUT} failed: ${status}")
endif()
