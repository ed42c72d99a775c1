# Packaged assets of the shared views: the rounded symbol icon font (outlined and filled, weight
# 700) and the logo.
qt_add_resources(orbelapp orbel_widget_assets
  PREFIX "/orbel"
  BASE "${PROJECT_SOURCE_DIR}"
  FILES
    "${PROJECT_SOURCE_DIR}/assets/fonts/material_symbols_rounded_700.ttf"
    "${PROJECT_SOURCE_DIR}/assets/fonts/material_symbols_rounded_700_filled.ttf"
    "${PROJECT_SOURCE_DIR}/assets/orbel_stream.png")
