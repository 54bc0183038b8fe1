# Builds the generator of the built-in default skin and runs it, leaving the
# generated resource source in VELMORA_DEFAULT_SKIN_SOURCES. Included from the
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
  OUTPUT ${_skin_out}/qrc_defaultskin.cpp
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:velmora_skingen> ${_skin_out}
  COMMAND Qt6::rcc --name defaultskin --no-compress -o ${_skin_out}/qrc_defaultskin.cpp ${_skin_out}/defaultskin.qrc
  DEPENDS velmora_skingen
  COMMENT "Drawing the built-in default skin"
  VERBATIM)
set_source_files_properties(${_skin_out}/qrc_defaultskin.cpp PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON SKIP_AUTORCC ON)
set(VELMORA_DEFAULT_SKIN_SOURCES ${_skin_out}/qrc_defaultskin.cpp)
