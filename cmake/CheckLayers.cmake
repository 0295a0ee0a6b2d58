# Layers point down: a folder may include from its own layer and the layers
# below it, never from one above. Each folder's tests (tests/<folder>) keep to
# the same rule. Run as a script:
#
#   cmake -DSOURCE_DIR=<tree> -P cmake/CheckLayers.cmake
#
# Fails, naming file and line, at the first include that reaches up.

cmake_minimum_required(VERSION 3.25)

# Top to bottom.
set(LAYERS gui app engine device surface settings common)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers.cmake: pass -DSOURCE_DIR=<source tree>")
endif()

set(violations "")
list(LENGTH LAYERS layer_count)
foreach(level RANGE 0 ${layer_count})
  if(level EQUAL layer_count)
    break()
  endif()
  list(GET LAYERS ${level} layer)
  # The layers above this one are the ones it must not include from.
  if(level EQUAL 0)
    continue()
  endif()
  list(SUBLIST LAYERS 0 ${level} above)
  file(GLOB_RECURSE files LIST_DIRECTORIES false
       "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp" "${SOURCE_DIR}/${layer}/*.c"
       "${SOURCE_DIR}/tests/${layer}/*.h" "${SOURCE_DIR}/tests/${layer}/*.cpp")
  foreach(file IN LISTS files)
    # One list entry per line, empty lines included, so that the numbers
    # match; characters that mean something to lists are neutralised first.
    file(READ "${file}" content)
    string(REGEX REPLACE "[][;\\]" "_" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z_]+)/")
        set(target "${CMAKE_MATCH_1}")
        if(target IN_LIST above)
          file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
          string(APPEND violations "  ${shown}:${number}: ${layer}/ includes from ${target}/, a layer above it\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN LAYERS " > " order)
  message(FATAL_ERROR "Layers point down (${order}); these includes reach up:\n${violations}")
endif()
