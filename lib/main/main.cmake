# Packaged assets of the application shell (the splash image) and the licence texts of the
# libraries the program links, taken from Debian's copyright files at build time.
qt_add_resources(orbelapp orbel_shell_assets
  PREFIX "/orbel"
  BASE "${PROJECT_SOURCE_DIR}"
  FILES "${PROJECT_SOURCE_DIR}/assets/orbel_stream_splash.png")

# Display name = Debian package whose copyright file holds the licence.
set(ORBEL_LICENSE_SOURCES
  "Qt=libqt6core6"
  "Qt Declarative=libqt6qml6"
  "Qt WebSockets=libqt6websockets6"
  "Qt SVG=libqt6svg6"
  "libmpv=libmpv2"
  "SQLite=libsqlite3-0"
  "QtKeychain=libqt6keychain1"
  "QCoro=libqcoro6core0"
  "JSON for Modern C++=nlohmann-json3-dev"
  "SDL2=libsdl2-2.0-0"
  "libqrencode=libqrencode4"
  "iso-codes=iso-codes")
set(license_dir ${CMAKE_CURRENT_BINARY_DIR}/licenses)
file(MAKE_DIRECTORY ${license_dir})
set(license_files)
set(license_index "")
set(license_number 0)
foreach(entry ${ORBEL_LICENSE_SOURCES})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 display_name)
  list(GET parts 1 package)
  set(copyright /usr/share/doc/${package}/copyright)
  if(EXISTS ${copyright})
    math(EXPR license_number "${license_number} + 1")
    configure_file(${copyright} ${license_dir}/license_${license_number}.txt COPYONLY)
    list(APPEND license_files ${license_dir}/license_${license_number}.txt)
    string(APPEND license_index "license_${license_number}.txt\t${display_name}\n")
  endif()
endforeach()
file(WRITE ${license_dir}/index.tsv.in "${license_index}")
configure_file(${license_dir}/index.tsv.in ${license_dir}/index.tsv COPYONLY)
qt_add_resources(orbelapp orbel_licenses
  PREFIX "/orbel/licenses"
  BASE ${license_dir}
  FILES ${license_dir}/index.tsv ${license_files})
