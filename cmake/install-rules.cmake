# `cmake --install`: the program folder under lib/bq (the program, its tools, the templates
# and the help document, and the database made there on the first install), the commands
# `bq` and `bq-makedb` (which sets up a chain's server and points stations at it) in bin,
# a menu entry and an icon. The program keeps its data beside itself, so the
# folder must be writable by the shop's operator: install into the operator's own prefix
# (--prefix ~/.local) or give the operator the folder.
include(GNUInstallDirs)
set(BQ_PROGRAM_FOLDER ${CMAKE_INSTALL_LIBDIR}/bq)

install(TARGETS bq bq-render bq-makedb RUNTIME DESTINATION ${BQ_PROGRAM_FOLDER})
install(FILES ${PROJECT_SOURCE_DIR}/resources/images/logo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME bq.svg)

# Database, workgroup file and templates only where none are yet: once there they are the
# operator's (a template may have been changed in the designer). The help document is the
# program's and is brought up to date. The menu entry names the program by its full path.
install(CODE "
  set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BQ_PROGRAM_FOLDER}\")
  execute_process(COMMAND \"\${folder}/bq-makedb\" \"\${folder}\" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND \"${CMAKE_COMMAND}\" -DTEMPLATES=${PROJECT_SOURCE_DIR}/resources/templates
                          -DHELP=${PROJECT_SOURCE_DIR}/resources/help -DDESTINATION=\${folder}
                          -P ${PROJECT_SOURCE_DIR}/cmake/deliver-files.cmake COMMAND_ERROR_IS_FATAL ANY)
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  foreach(name bq bq-makedb)
    set(command \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${name}\")
    file(CREATE_LINK \"../${BQ_PROGRAM_FOLDER}/\${name}\" \"\${command}\" SYMBOLIC)
    message(STATUS \"Installing: \${command} -> ../${BQ_PROGRAM_FOLDER}/\${name}\")
  endforeach()
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
  execute_process(COMMAND \"${CMAKE_COMMAND}\" -DTEMPLATE=${PROJECT_SOURCE_DIR}/resources/desktop/bq.desktop.in
                          \"-DPROGRAM=\${CMAKE_INSTALL_PREFIX}/${BQ_PROGRAM_FOLDER}/bq\"
                          \"-DDESTINATION=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/bq.desktop\"
                          -P ${PROJECT_SOURCE_DIR}/cmake/desktop-entry.cmake COMMAND_ERROR_IS_FATAL ANY)
")
