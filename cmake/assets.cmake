# The asset tools and the installed game folder: build/game-folder holds the
# executable, Data/ (Engine.ini and the two stage pictures), Sounds/ (the
# sixteen effects) and Music/ (the nine tracks). Every picture and sound is
# made here by the tools under tools/ and redone only when a tool changes.
# Data/Settings.inf is not shipped: the first run writes it.

set(GAME_FOLDER ${CMAKE_BINARY_DIR}/game-folder)
find_program(LAME_EXECUTABLE lame REQUIRED)
find_program(OGGENC_EXECUTABLE oggenc REQUIRED)

# Tools always build optimised and without sanitizers: they only make files,
# and the music would take long to render in a debug build.
function(quorl6_tool name)
  add_executable(${name} ${ARGN})
  set_property(TARGET ${name} PROPERTY COMPILE_OPTIONS -O2 -Wall -Wextra)
  set_property(TARGET ${name} PROPERTY LINK_OPTIONS "")
endfunction()

# ---- Folder and executable ----
add_custom_command(TARGET quorl6 POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GAME_FOLDER}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:quorl6> ${GAME_FOLDER}/quorl6)

# Engine.ini is written only when missing (or when its script changes), so a
# first run's "NORMAL" survives rebuilds.
add_custom_command(OUTPUT ${GAME_FOLDER}/Data/Engine.ini
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GAME_FOLDER}/Data
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${GAME_FOLDER}/Data/Engine.ini -P ${CMAKE_SOURCE_DIR}/tools/engine_ini.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/engine_ini.cmake
  COMMENT "Writing Data/Engine.ini")
set(GAME_FOLDER_FILES ${GAME_FOLDER}/Data/Engine.ini)

# ---- Pictures ----
quorl6_tool(make_pictures tools/make_pictures.cpp)
target_link_libraries(make_pictures PRIVATE PkgConfig::DEPS)
add_custom_command(OUTPUT ${GAME_FOLDER}/Data/sky2.jpg ${GAME_FOLDER}/Data/Dirt.jpg
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GAME_FOLDER}/Data
  COMMAND make_pictures ${GAME_FOLDER}/Data
  DEPENDS make_pictures
  COMMENT "Making the stage pictures")
list(APPEND GAME_FOLDER_FILES ${GAME_FOLDER}/Data/sky2.jpg ${GAME_FOLDER}/Data/Dirt.jpg)

add_custom_target(game_folder ALL DEPENDS ${GAME_FOLDER_FILES})

# The asset test decodes the files with the same libraries as the platform.
cmake_language(DEFER CALL target_link_libraries assets_test PRIVATE PkgConfig::DEPS)
cmake_language(DEFER CALL add_dependencies assets_test game_folder)
