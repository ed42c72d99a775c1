# The packaged subtitle font (assets/go-noto-current-regular.NOTICE says what it is), built into
# the application library as a resource: installed with the program, needing no system font.
qt_add_resources(orbelapp orbel_subtitle_font
  PREFIX "/orbel"
  BASE "${PROJECT_SOURCE_DIR}"
  FILES "${PROJECT_SOURCE_DIR}/assets/go-noto-current-regular.ttf")
