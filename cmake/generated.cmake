# Platform data generated at build time into ${CMAKE_BINARY_DIR}/generated:
# the built-in 8 x 16 font, from the system's console fonts (console-setup-linux).

set(GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(CONSOLE_FONTS /usr/share/consolefonts)
# In order of preference: the first has all but a few letters of code page 437.
set(FONT_SOURCES FullGreek-VGA16 Lat15-VGA16)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# The tool builds optimised and without sanitizers: it only writes a file.
add_executable(fontgen tools/fontgen.cpp)
set_property(TARGET fontgen PROPERTY COMPILE_OPTIONS -O2 -Wall -Wextra)
set_property(TARGET fontgen PROPERTY LINK_OPTIONS "")

set(FONT_PSF_FILES)
set(FONT_GZ_FILES)
foreach(font ${FONT_SOURCES})
  list(APPEND FONT_PSF_FILES ${GENERATED_DIR}/${font}.psf)
  list(APPEND FONT_GZ_FILES ${CONSOLE_FONTS}/${font}.psf.gz)
  add_custom_command(OUTPUT ${GENERATED_DIR}/${font}.psf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GENERATED_DIR}
    COMMAND sh -c "${GZIP_EXECUTABLE} -dc ${CONSOLE_FONTS}/${font}.psf.gz > ${GENERATED_DIR}/${font}.psf"
    DEPENDS ${CONSOLE_FONTS}/${font}.psf.gz
    VERBATIM)
endforeach()

add_custom_command(OUTPUT ${GENERATED_DIR}/font8x16.h
  COMMAND fontgen ${GENERATED_DIR}/font8x16.h ${FONT_PSF_FILES}
  DEPENDS fontgen ${FONT_PSF_FILES}
  COMMENT "Generating the 8 x 16 font")
add_custom_target(generated_font DEPENDS ${GENERATED_DIR}/font8x16.h)
add_dependencies(platform generated_font)
