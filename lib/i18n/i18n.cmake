# The text catalogue: C++ accessors generated from the English texts, a check of every other
# language file against English (the build fails on a key English lacks or on different
# parameters), and the other languages' files as resources read when a language is first chosen.
# Debian's python3 (scripts/install-deps) ahead of any other on the PATH.
find_program(ORBEL_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ORBEL_PYTHON3 python3 REQUIRED)

set(I18N_DIR ${CMAKE_CURRENT_SOURCE_DIR}/i18n)
set(I18N_OUT ${CMAKE_CURRENT_BINARY_DIR}/i18n)
set(I18N_TOOL ${I18N_DIR}/generate_strings.py)
set(I18N_ENGLISH ${I18N_DIR}/strings_en.json)
set(I18N_LOOKUP_ONLY ${I18N_DIR}/lookup_only_keys.txt)
set(I18N_LANGUAGES)
foreach(code de es fr it ko nl sv zh)
  list(APPEND I18N_LANGUAGES strings_${code}.json)
endforeach()
list(TRANSFORM I18N_LANGUAGES PREPEND ${I18N_DIR}/ OUTPUT_VARIABLE I18N_LANGUAGE_FILES)
file(MAKE_DIRECTORY ${I18N_OUT})

add_custom_command(
  OUTPUT ${I18N_OUT}/strings_en.h ${I18N_OUT}/strings_en.cpp
  COMMAND ${ORBEL_PYTHON3} ${I18N_TOOL} generate --english ${I18N_ENGLISH} --lookup-only ${I18N_LOOKUP_ONLY}
          --header ${I18N_OUT}/strings_en.h --source ${I18N_OUT}/strings_en.cpp
  DEPENDS ${I18N_TOOL} ${I18N_ENGLISH} ${I18N_LOOKUP_ONLY}
  COMMENT "Generating the text accessors from the English texts"
  VERBATIM)

add_custom_command(
  OUTPUT ${I18N_OUT}/languages.checked
  COMMAND ${ORBEL_PYTHON3} ${I18N_TOOL} check --english ${I18N_ENGLISH} --stamp ${I18N_OUT}/languages.checked
          ${I18N_LANGUAGE_FILES}
  DEPENDS ${I18N_TOOL} ${I18N_ENGLISH} ${I18N_LANGUAGE_FILES}
  COMMENT "Checking the language files against the English texts"
  VERBATIM)
add_custom_target(orbel_i18n_check DEPENDS ${I18N_OUT}/languages.checked)
add_dependencies(orbelapp orbel_i18n_check)

target_sources(orbelapp PRIVATE ${I18N_OUT}/strings_en.h ${I18N_OUT}/strings_en.cpp)
set_source_files_properties(${I18N_OUT}/strings_en.h ${I18N_OUT}/strings_en.cpp PROPERTIES SKIP_AUTOGEN ON)

qt_add_resources(orbelapp orbel_i18n
  PREFIX /orbel/i18n
  BASE ${I18N_DIR}
  FILES ${I18N_LANGUAGE_FILES})
