cmake_minimum_required(VERSION 3.21)
# Puts the delivered templates and help document beside the program. A template is copied
# only when it is not there yet: one already there may have been changed in the designer
# and is the operator's. The help document is the program's: it is brought up to date.
file(GLOB templates "${TEMPLATES}/*.fr3")
foreach(file IN LISTS templates)
  get_filename_component(name "${file}" NAME)
  if(NOT EXISTS "${DESTINATION}/${name}")
    file(COPY "${file}" DESTINATION "${DESTINATION}")
    message(STATUS "delivered ${name}")
  endif()
endforeach()
file(GLOB help "${HELP}/*.doc")
foreach(file IN LISTS help)
  get_filename_component(name "${file}" NAME)
  file(COPY_FILE "${file}" "${DESTINATION}/${name}" ONLY_IF_DIFFERENT)
endforeach()
