# Packaged assets of the shared views: the rounded symbol icon font (outlined and filled, weight
# 700) and the logo.
qt_add_resources(orbelapp orbel_widget_assets
  PREFIX "/orbel"
  BASE "${PROJECT_SOURCE_DIR}"
  FILES
    "${PROJECT_SOURCE_DIR}/assets/fonts/material_symbols_rounded_700.ttf"
    "${PROJECT_SOURCE_DIR}/assets/fonts/material_symbols_rounded_700_filled.ttf"
    "${PROJECT_SOURCE_DIR}/assets/orbel_stream.png")
# The format badges' logos (drawn for this application; Qt SVG renders them).
file(GLOB RATING_PICTURES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/assets/ratings/*.svg")
qt_add_resources(orbelapp orbel_rating_pictures
  PREFIX "/orbel"
  BASE "${PROJECT_SOURCE_DIR}"
  FILES ${RATING_PICTURES})
