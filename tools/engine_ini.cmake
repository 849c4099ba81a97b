# Writes Data/Engine.ini as the game ships it: the engine mode "INSTALL", so the
# first run measures the loop speed and writes Data/Settings.inf, then the label
# that the screens show. Each line ends in CR LF.
#
# Usage: cmake -DOUTPUT=path/to/Engine.ini -P engine_ini.cmake
if(NOT OUTPUT)
  message(FATAL_ERROR "engine_ini.cmake: OUTPUT not set")
endif()
file(WRITE "${OUTPUT}" "INSTALL\r\nQuorl6 1.0\r\n")
