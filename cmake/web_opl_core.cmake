# The OPL core for the browser build: AdPlug's Nuked OPL3, compiled from the Debian source of the
# adplug version the native build links, so both builds make the same FM sound. The source is
# fetched into the build directory (apt-get source, which needs a deb-src entry and dpkg-dev) and
# the header is laid out as <adplug/nukedopl.h>, where the native build finds it.
set(HB_ADPLUG_SOURCE "" CACHE PATH
  "Unpacked adplug source tree to take the OPL core from (fetched with apt-get source when empty)")

if(NOT HB_ADPLUG_SOURCE)
  # The installed libadplug-dev names the version; without it, the archive's current one.
  execute_process(COMMAND dpkg-query -W -f=\${Version} libadplug-dev
    OUTPUT_VARIABLE adplug_version RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND adplug_version)
    string(REGEX REPLACE "^[0-9]+:" "" adplug_file_version "${adplug_version}")
    set(adplug_request "adplug=${adplug_version}")
    set(adplug_stamp "adplug_${adplug_file_version}.dsc")
  else()
    set(adplug_request adplug)
    set(adplug_stamp "adplug_*.dsc")
  endif()

  set(fetch_dir ${CMAKE_BINARY_DIR}/adplug-source)
  file(GLOB fetched ${fetch_dir}/${adplug_stamp})
  if(NOT fetched)
    message(STATUS "Fetching the adplug source (${adplug_request})")
    file(REMOVE_RECURSE ${fetch_dir})
    file(MAKE_DIRECTORY ${fetch_dir})
    execute_process(COMMAND apt-get source ${adplug_request}
      WORKING_DIRECTORY ${fetch_dir} OUTPUT_FILE ${fetch_dir}/fetch.log
      ERROR_FILE ${fetch_dir}/fetch.log RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      file(READ ${fetch_dir}/fetch.log log)
      message(FATAL_ERROR "apt-get source ${adplug_request} failed:\n${log}\n"
        "It needs dpkg-dev and a deb-src entry: bash tools/install-deps.sh --web sets both up.")
    endif()
  endif()
  file(GLOB adplug_trees LIST_DIRECTORIES true ${fetch_dir}/adplug-*)
  list(FILTER adplug_trees INCLUDE REGEX "/adplug-[^/]*$")
  foreach(tree IN LISTS adplug_trees)
    if(IS_DIRECTORY ${tree})
      set(HB_ADPLUG_SOURCE ${tree})
    endif()
  endforeach()
endif()

set(opl_source ${HB_ADPLUG_SOURCE}/src/nukedopl.c)
if(NOT EXISTS ${opl_source})
  message(FATAL_ERROR "no src/nukedopl.c in the adplug source '${HB_ADPLUG_SOURCE}'")
endif()
message(STATUS "OPL core from ${HB_ADPLUG_SOURCE}")

set(opl_include ${CMAKE_BINARY_DIR}/adplug-include)
configure_file(${HB_ADPLUG_SOURCE}/src/nukedopl.h ${opl_include}/adplug/nukedopl.h COPYONLY)
add_library(hb_opl_core STATIC ${opl_source})
target_include_directories(hb_opl_core SYSTEM PUBLIC ${opl_include})
