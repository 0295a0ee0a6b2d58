# Layers point down: a folder may include from its own layer and the layers
# below it, never from one above. Each folder's tests (tests/<folder>) keep to
# the same rule. Run as a script:
#
#   cmake -DSOURCE_DIR=<tree> -P cmake/CheckLayers.cmake
#
# Fails, naming file and line, at every include that reaches up, however it
# is written: "engine/x.h", <engine/x.h>, "../engine/x.h", "./engine/x.h",
# "../../engine/x.h" all count as reaching into engine/.

cmake_minimum_required(VERSION 3.25)

# Top to bottom. include/ holds the public C header, which a C program
# includes on its own: it may include nothing of ours but itself.
set(LAYERS gui app engine device surface settings common include)

# Folders held to a layer's rule besides <layer>/ and tests/<layer>/. The test
# fixtures build PDFs and run programs with the help of common/ alone; were
# they to need more, engine/ is as high as they may reach, as every test
# above engine/ uses them.
set(EXTRA_FOLDERS_common tests/support)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckLayers.cmake: pass -DSOURCE_DIR=<source tree>")
endif()

# An include's first real folder: what is left after any leading ./ and ../.
set(INCLUDE_FOLDER "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\.?/)*([A-Za-z_]+)/")

# Appends to `violations` a line for every include in `file` (of the layer
# `layer`) whose first folder is one of `above`.
function(check_file file layer above)
  # One list entry per line, empty lines included, so that the numbers
  # match; characters that mean something to lists are neutralised first.
  file(READ "${file}" content)
  string(REGEX REPLACE "[][;\\]" "_" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${INCLUDE_FOLDER}" AND CMAKE_MATCH_2 IN_LIST above)
      file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
      string(APPEND violations "  ${shown}:${number}: includes from ${CMAKE_MATCH_2}/, a layer above ${layer}/\n")
    endif()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

set(violations "")
set(above "")
foreach(layer IN LISTS LAYERS)
  set(patterns "")
  foreach(folder IN ITEMS ${layer} tests/${layer} ${EXTRA_FOLDERS_${layer}})
    list(APPEND patterns "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.c" "${SOURCE_DIR}/${folder}/*.cpp")
  endforeach()
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${patterns})
  foreach(file IN LISTS files)
    check_file("${file}" ${layer} "${above}")
  endforeach()
  # The layers above the next one: this one and those above it.
  list(APPEND above ${layer})
endforeach()

if(violations)
  list(JOIN LAYERS " > " order)
  message(FATAL_ERROR "Layers point down (${order}); these includes reach up:\n${violations}")
endif()
