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

# ---- Sounds ----
set(SOUND_FILES Bo.sfx Buy.sfx Dsc.sfx Exitbuy.sfx Expl.mp3 EDR.sfx Menu.sfx Mirv.mp3
  SECRET.sfx Select.sfx Shoot.mp3 SP.sfx SWICHM.sfx Humiliation.sfx Gamexit.sfx whizz.sfx)
list(TRANSFORM SOUND_FILES PREPEND ${GAME_FOLDER}/Sounds/ OUTPUT_VARIABLE SOUND_OUTPUTS)
add_library(synth STATIC tools/synth.cpp)
set_property(TARGET synth PROPERTY COMPILE_OPTIONS -O2 -Wall -Wextra)
quorl6_tool(make_sounds tools/make_sounds.cpp)
target_link_libraries(make_sounds PRIVATE synth)
add_custom_command(OUTPUT ${SOUND_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GAME_FOLDER}/Sounds
  COMMAND make_sounds ${GAME_FOLDER}/Sounds ${LAME_EXECUTABLE} ${OGGENC_EXECUTABLE}
  DEPENDS make_sounds
  COMMENT "Synthesising the sound effects")
list(APPEND GAME_FOLDER_FILES ${SOUND_OUTPUTS})

# ---- Music ----
# One command per track, so the tracks render and encode in parallel.
quorl6_tool(make_music tools/make_music.cpp)
target_link_libraries(make_music PRIVATE synth)
foreach(track Intro Buy Track-1 Track-2 Track-3 Track-4 Track-5 Track-6 Track-7)
  add_custom_command(OUTPUT ${GAME_FOLDER}/Music/${track}.mp3
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GAME_FOLDER}/Music
    COMMAND make_music ${track} ${GAME_FOLDER}/Music/${track}.mp3 ${LAME_EXECUTABLE}
    DEPENDS make_music
    COMMENT "Composing Music/${track}.mp3")
  list(APPEND GAME_FOLDER_FILES ${GAME_FOLDER}/Music/${track}.mp3)
endforeach()

add_custom_target(game_folder ALL DEPENDS ${GAME_FOLDER_FILES})

# What scripts/play.sh builds: the game in its folder and the replay tool,
# without the tests and benchmarks.
add_custom_target(play)
add_dependencies(play quorl6 quorl6-replay game_folder)

# The asset test decodes the files with the same libraries as the platform.
cmake_language(DEFER CALL target_link_libraries assets_test PRIVATE PkgConfig::DEPS)
cmake_language(DEFER CALL add_dependencies assets_test game_folder)

# The whole-game tests copy their game folders from the built one.
cmake_language(DEFER CALL target_compile_definitions test_support PRIVATE QUORL6_GAME_FOLDER="${GAME_FOLDER}")
cmake_language(DEFER CALL add_dependencies robustness_test game_folder)
cmake_language(DEFER CALL add_dependencies missing_files_test game_folder)
