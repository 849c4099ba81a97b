# The real-window acceptance test: it starts the built game in a copy of the
# game folder, types with xdotool and reads the X screen back.
if(TARGET acceptance_test)
  find_package(X11 REQUIRED)
  target_link_libraries(acceptance_test PRIVATE X11::X11)
  target_compile_definitions(acceptance_test PRIVATE
    QUORL6_GAME_FOLDER="${CMAKE_BINARY_DIR}/game-folder"
    QUORL6_SHOT_FOLDER="${CMAKE_BINARY_DIR}/acceptance-shots")
  if(QUORL6_SANITIZE)
    # Under the sanitizers the same game is played headless by the
    # robustness tests; the window run stays in the plain build.
    target_compile_definitions(acceptance_test PRIVATE QUORL6_ACCEPTANCE_SKIP=1)
  endif()
  add_dependencies(acceptance_test quorl6)
  # The threads are the game's, in the program it starts, where this test
  # program's own watch cannot see them: labelled here for ThreadSanitizer.
  set_tests_properties(acceptance_test PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE LABELS threads)
endif()
