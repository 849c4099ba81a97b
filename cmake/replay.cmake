# quorl6-replay: the headless driver as a command-line program beside the game.
add_executable(quorl6-replay app/replay.cpp)
target_link_libraries(quorl6-replay PRIVATE game)
