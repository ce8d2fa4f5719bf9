# Translation catalogues: every .po file of a language (one per subsystem, so that
# each part of the program keeps its own texts) is merged and compiled to
# locales/<lang>/LC_MESSAGES/ondrel.mo in the build folder.
find_program(MSGCAT msgcat REQUIRED)
find_program(MSGFMT msgfmt REQUIRED)
set(ONDREL_LANGUAGES en_GB fr_FR de_DE es_ES)
set(ONDREL_MO_FILES)
foreach(lang IN LISTS ONDREL_LANGUAGES)
  file(GLOB po_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/locales/${lang}/*.po)
  if(NOT po_files)
    continue()
  endif()
  list(SORT po_files)
  set(out_dir ${CMAKE_BINARY_DIR}/locales/${lang}/LC_MESSAGES)
  set(merged ${CMAKE_BINARY_DIR}/po/${lang}.po)
  add_custom_command(
    OUTPUT ${out_dir}/ondrel.mo
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir} ${CMAKE_BINARY_DIR}/po
    COMMAND ${MSGCAT} --use-first -o ${merged} ${po_files}
    COMMAND ${MSGFMT} -c -o ${out_dir}/ondrel.mo ${merged}
    DEPENDS ${po_files}
    COMMENT "Catalogue ${lang}")
  list(APPEND ONDREL_MO_FILES ${out_dir}/ondrel.mo)
endforeach()
add_custom_target(ondrel_locales ALL DEPENDS ${ONDREL_MO_FILES})
