# Fuzz targets (libFuzzer, clang only), one per fuzz/*_fuzz.cpp: the two
# field readers, the line editor, the line input, and the sound and picture
# decoders. Everything is built with address and undefined-behaviour checks,
# the platform's own build of stb_image among it. Configure a separate build
# folder with clang and -DQUORL6_FUZZ=ON; .ci/run runs each target for a
# bounded time from its seed corpus under fuzz/corpus/.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QUORL6_FUZZ needs clang (CC=clang CXX=clang++)")
endif()
# Everything is instrumented for coverage; only the targets get libFuzzer's main.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
# Limits that only the pixel count makes slow are lower here (see picture.h).
add_compile_definitions(QUORL6_FUZZING)
add_link_options(-fsanitize=address,undefined)
# clang 14 lacks the hook that the standard library's std::source_location needs.
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/fuzz/source_location_shim.h>")

function(quorl6_fuzz_targets)
  file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(src ${FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE platform)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endfunction()
cmake_language(DEFER CALL quorl6_fuzz_targets)
