# The fonts the default disk's pictures and the menu titles are drawn in: console-data's cp850
# fonts, 8x16 and 8x8, as generated headers (host/datafile/kCp850Font8x16.h and ...8x8.h) of
# `target`.
function(hb_glyph_tables target)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/glyph_tables)
  set(generated ${work}/generated/host/datafile)
  set(font_headers)
  foreach(font IN ITEMS "16;kCp850Font8x16" "8;kCp850Font8x8")
    list(GET font 0 height)
    list(GET font 1 name)
    set(input "/usr/share/consolefonts/cp850-8x${height}.psf.gz")
    set(header ${generated}/${name}.h)
    add_custom_command(OUTPUT ${header}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${header} -DWORK=${work}
        -DNAME=${name} -DHEIGHT=${height} -DNAMESPACE=datafile
        -P ${PROJECT_SOURCE_DIR}/cmake/make_glyph_table.cmake
      DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/make_glyph_table.cmake
      COMMENT "Generating the ${name} glyph table")
    list(APPEND font_headers ${header})
  endforeach()
  target_sources(${target} PRIVATE ${font_headers})
  target_include_directories(${target} PRIVATE ${work}/generated)
endfunction()
