# Turns a PSF1 console font with 8x16 glyphs in CP437 order (console-data's default8x16) into a
# C++ header of 256 glyphs of 16 bytes. Run with -DINPUT=font.psf.gz -DOUTPUT=header.h -DWORK=dir.
execute_process(COMMAND gzip -dc ${INPUT} OUTPUT_FILE ${WORK}/font.psf RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${INPUT}")
endif()
file(READ ${WORK}/font.psf font HEX)
string(SUBSTRING "${font}" 0 4 magic)
string(SUBSTRING "${font}" 6 2 glyph_height)
if(NOT magic STREQUAL "3604" OR NOT glyph_height STREQUAL "10")
  message(FATAL_ERROR "${INPUT} is not a PSF1 font with 16-line glyphs")
endif()
string(LENGTH "${font}" hex_length)
if(hex_length LESS 8200)  # header and 256 glyphs of 16 bytes
  message(FATAL_ERROR "${INPUT} holds fewer than 256 glyphs")
endif()
string(SUBSTRING "${font}" 8 8192 glyphs)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," glyphs "${glyphs}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" glyphs "${glyphs}")
file(WRITE ${OUTPUT} "#pragma once
// Generated at build time from ${INPUT}: 256 CP437 glyphs, 16 rows of 8 dots each.
#include <array>
#include <cstdint>

namespace machine {

inline constexpr std::array<uint8_t, 256 * 16> kVgaFont8x16 = {
${glyphs}};

}  // namespace machine
")
