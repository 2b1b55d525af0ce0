cmake_minimum_required(VERSION 3.21)
# Writes the menu entry DESTINATION from TEMPLATE, naming the installed program PROGRAM by
# its full path: the menu starts it whatever PATH holds, and never another program called bq.
# Quoted as a desktop entry's Exec wants it: \ " ` $ escaped inside the quotes, and every
# backslash doubled once more, as in any of the entry's strings.
string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" quoted "${PROGRAM}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
file(READ "${TEMPLATE}" entry)
string(REPLACE "@PROGRAM@" "\"${quoted}\"" entry "${entry}")
file(WRITE "${DESTINATION}" "${entry}")
message(STATUS "Installing: ${DESTINATION} (Exec=\"${quoted}\")")
