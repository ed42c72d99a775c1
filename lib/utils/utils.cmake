# The ISO 639 language-code table, packaged into the application library as a resource.
qt_add_resources(orbelapp orbel_language_codes
  PREFIX "/orbel/data"
  BASE "${PROJECT_SOURCE_DIR}/assets"
  FILES "${PROJECT_SOURCE_DIR}/assets/iso_639_codes.json")
