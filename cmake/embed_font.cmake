# The text glyphs come from the Debian console font. At build time a small
# host program reads the compressed PSF file and writes a table of 256 glyphs
# of 8 x 16 pixels, indexed by character code, into the build tree; the
# repository holds no font data. The table is compiled as an object library
# whose objects go into kemb_platform through KEMB_FONT_SOURCE.

set(KEMB_FONT_FILE "/usr/share/consolefonts/Lat15-VGA16.psf.gz"
    CACHE FILEPATH "The PSF console font that gives the text glyphs")
if(NOT EXISTS "${KEMB_FONT_FILE}")
  message(FATAL_ERROR "The console font ${KEMB_FONT_FILE} is missing: install the Debian "
                      "package console-setup-linux (scripts/install-deps.sh does), or set "
                      "KEMB_FONT_FILE to another 8 x 16 PSF1 font.")
endif()

find_package(ZLIB REQUIRED)
add_executable(kemb_font_table ${CMAKE_CURRENT_LIST_DIR}/font_table.cpp)
target_link_libraries(kemb_font_table PRIVATE ZLIB::ZLIB)

set(KEMB_FONT_TABLE "${CMAKE_BINARY_DIR}/generated/font_glyphs.cpp")
add_custom_command(
  OUTPUT "${KEMB_FONT_TABLE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND kemb_font_table "${KEMB_FONT_FILE}" "${KEMB_FONT_TABLE}"
  DEPENDS kemb_font_table "${KEMB_FONT_FILE}"
  COMMENT "Reading the glyphs of ${KEMB_FONT_FILE}"
  VERBATIM)

add_library(kemb_font OBJECT "${KEMB_FONT_TABLE}")
target_include_directories(kemb_font PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
set(KEMB_FONT_SOURCE $<TARGET_OBJECTS:kemb_font>)
