# Checks that no folder includes a header of a higher layer (cmake/Layers.txt).
#
#   cmake -DSOURCE_DIR=<tree> [-DLAYERS=<file>] -P CheckLayering.cmake
#
# Scans every #include "..." line of the declared folders' .h/.cpp/.c files; a failure lists
# each offending file, line and include. Runs as the ctest "layering".

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayering: SOURCE_DIR not set")
endif()
if(NOT LAYERS)
  set(LAYERS ${SOURCE_DIR}/cmake/Layers.txt)
endif()

set(folders "")
file(STRINGS ${LAYERS} lines)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*#" OR line MATCHES "^[ \t]*$")
    continue()
  endif()
  if(NOT line MATCHES "^([^ \t]+)[ \t]+([0-9]+)([ \t]+qt)?[ \t]*$")
    message(FATAL_ERROR "${LAYERS}: cannot read \"${line}\" (want: <folder> <layer> [qt])")
  endif()
  set(folder ${CMAKE_MATCH_1})
  list(APPEND folders ${folder})
  set(rank_${folder} ${CMAKE_MATCH_2})
  set(qt_${folder} FALSE)
  if(CMAKE_MATCH_3)
    set(qt_${folder} TRUE)
  endif()
  # Includes name src/ folders without "src/" ("main/core/PagePipeline.h").
  string(REGEX REPLACE "^src/" "" key ${folder})
  set(key_${folder} ${key})
endforeach()

# The folder a path (of a file, or of an include below src/) belongs to: the longest match.
function(owner_of path prefix_var out)
  set(best "")
  set(best_len 0)
  foreach(f IN LISTS folders)
    if(prefix_var STREQUAL "key")
      set(p "${key_${f}}/")
    else()
      set(p "${f}/")
    endif()
    string(LENGTH "${p}" len)
    string(SUBSTRING "${path}" 0 ${len} head)
    if(head STREQUAL p AND len GREATER best_len)
      set(best ${f})
      set(best_len ${len})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(errors "")

# Every folder directly under src/ must have a layer.
file(GLOB children LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*)
foreach(child IN LISTS children)
  if(IS_DIRECTORY ${SOURCE_DIR}/${child} AND NOT child IN_LIST folders)
    string(APPEND errors "  ${child}: folder without a layer; add it to cmake/Layers.txt\n")
  endif()
endforeach()

foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    continue()  # declared ahead of its first file
  endif()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.c)
  foreach(file IN LISTS files)
    owner_of("${file}" path owner)
    if(NOT owner STREQUAL folder)
      continue()  # belongs to a deeper declared folder (src/main/core inside src/main)
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(inc IN LISTS includes)
      if(inc MATCHES "^[ \t]*#[ \t]*include[ \t]*<(Q[A-Za-z0-9_/]*)>" AND NOT qt_${folder})
        string(APPEND errors "  ${file}: includes <${CMAKE_MATCH_1}>, but ${folder} may not use Qt\n")
        continue()
      endif()
      if(NOT inc MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(header ${CMAKE_MATCH_1})
      owner_of("${header}" key target)
      if(target STREQUAL "" OR target STREQUAL folder)
        continue()
      endif()
      if(NOT rank_${target} LESS rank_${folder})
        string(APPEND errors "  ${file}: includes \"${header}\" of ${target} (layer ${rank_${target}}), "
                             "but ${folder} is layer ${rank_${folder}}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  message(FATAL_ERROR "Layering check failed (cmake/Layers.txt):\n${errors}")
endif()
message(STATUS "Layering check passed")
