# Turns a PSF1 console font of 256 glyphs, 8 dots wide, into a C++ header holding them as one
# array. Run with -DINPUT=font.psf.gz -DOUTPUT=header.h -DWORK=dir -DNAME=kArrayName
# -DHEIGHT=rows (8 or 16) -DNAMESPACE=ns.
execute_process(COMMAND gzip -dc ${INPUT} OUTPUT_FILE ${WORK}/${NAME}.psf RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${INPUT}")
endif()
file(READ ${WORK}/${NAME}.psf font HEX)
string(SUBSTRING "${font}" 0 4 magic)
string(SUBSTRING "${font}" 6 2 glyph_height)
math(EXPR expected_height "${HEIGHT}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" expected_height "${expected_height}")
string(LENGTH "${expected_height}" digits)
if(digits EQUAL 1)
  set(expected_height "0${expected_height}")
endif()
string(TOLOWER "${expected_height}" expected_height)
if(NOT magic STREQUAL "3604" OR NOT glyph_height STREQUAL expected_height)
  message(FATAL_ERROR "${INPUT} is not a PSF1 font with ${HEIGHT}-line glyphs")
endif()
math(EXPR glyph_hex "256 * ${HEIGHT} * 2")
math(EXPR needed "8 + ${glyph_hex}")
string(LENGTH "${font}" hex_length)
if(hex_length LESS needed)
  message(FATAL_ERROR "${INPUT} holds fewer than 256 glyphs")
endif()
string(SUBSTRING "${font}" 8 ${glyph_hex} glyphs)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," glyphs "${glyphs}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" glyphs "${glyphs}")
file(WRITE ${OUTPUT} "#pragma once
// Generated at build time from ${INPUT}: 256 glyphs, ${HEIGHT} rows of 8 dots each.
#include <array>
#include <cstdint>

namespace ${NAMESPACE} {

inline constexpr std::array<uint8_t, 256 * ${HEIGHT}> ${NAME} = {
${glyphs}};

}  // namespace ${NAMESPACE}
")
