# Builds the generator of the built-in default skin and runs it, leaving the
# generated resource source of its text files in VELMORA_DEFAULT_SKIN_SOURCES
# and its pictures in a pixel pack that BuiltInSkinPixels.cpp includes. Included from the
# skin engine's folder so the generated file belongs to that target.
set(_skingen_dir ${PROJECT_SOURCE_DIR}/resources/skingen)
add_executable(velmora_skingen
  ${_skingen_dir}/SkinGenerator.cpp
  ${_skingen_dir}/PixelFont.cpp
  ${PROJECT_SOURCE_DIR}/src/skin/SkinControlNames.cpp)
set_target_properties(velmora_skingen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
velmora_target(velmora_skingen)
target_link_libraries(velmora_skingen PRIVATE Qt6::Gui)

set(_skin_out ${CMAKE_BINARY_DIR}/defaultskin)
add_custom_command(
  OUTPUT ${_skin_out}/qrc_defaultskin.cpp ${_skin_out}/defaultskin.pixels ${_skin_out}/defaultskin_pixels.h
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:velmora_skingen> ${_skin_out}
  COMMAND Qt6::rcc --name defaultskin --no-compress -o ${_skin_out}/qrc_defaultskin.cpp ${_skin_out}/defaultskin.qrc
  DEPENDS velmora_skingen
  COMMENT "Drawing the built-in default skin"
  VERBATIM)
set_source_files_properties(${_skin_out}/qrc_defaultskin.cpp PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON SKIP_AUTORCC ON)
set(VELMORA_DEFAULT_SKIN_SOURCES ${_skin_out}/qrc_defaultskin.cpp)
# The pictures go in as one pixel pack that the assembler includes as it is.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/BuiltInSkinPixels.cpp PROPERTIES
  OBJECT_DEPENDS "${_skin_out}/defaultskin.pixels;${_skin_out}/defaultskin_pixels.h"
  INCLUDE_DIRECTORIES ${_skin_out}
  COMPILE_DEFINITIONS "VELMORA_DEFAULT_SKIN_PIXELS_FILE=\"${_skin_out}/defaultskin.pixels\"")
