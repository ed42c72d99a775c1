# Picture-shader files dropped into assets/shaders are packaged as resources under
# ":/orbel/shaders"; none are committed (see assets/shaders/README.md).
file(GLOB_RECURSE ORBEL_SHADER_FILES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/assets/shaders/*.glsl")
if(ORBEL_SHADER_FILES)
  qt_add_resources(orbelapp orbel_shaders
    PREFIX "/orbel"
    BASE "${PROJECT_SOURCE_DIR}/assets"
    FILES ${ORBEL_SHADER_FILES})
endif()
