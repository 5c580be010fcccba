# Build step: fails when a source or header of a folder of src/ includes a
# header of a folder above it in the layer order, or of a folder the order
# does not name. Run as: cmake -DSRC=<src dir> -DLAYERS=runtime,codec,...
# -DSTAMP=<file> -P check_layers.cmake; STAMP is written when all is well.

cmake_minimum_required(VERSION 3.20)

string(REPLACE "," ";" LAYERS "${LAYERS}")
set(bad "")
list(LENGTH LAYERS layer_count)
foreach(rank RANGE 0 ${layer_count})
  if(rank EQUAL layer_count)
    break()
  endif()
  list(GET LAYERS ${rank} folder)
  if(NOT IS_DIRECTORY ${SRC}/${folder})
    continue()
  endif()
  file(GLOB_RECURSE files ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    file(RELATIVE_PATH name ${SRC} ${file})
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      string(REGEX REPLACE "/.*" "" target "${header}")
      list(FIND LAYERS ${target} target_rank)
      if(target_rank EQUAL -1)
        string(APPEND bad "  src/${name} includes \"${header}\": ${target} is in no layer\n")
      elseif(target_rank GREATER rank)
        string(APPEND bad "  src/${name} includes \"${header}\": ${target} lies above ${folder}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(bad)
  string(REPLACE ";" " < " order "${LAYERS}")
  message(FATAL_ERROR "layer rule broken (a folder uses only itself and the folders below it: "
                      "${order}):\n${bad}")
endif()
file(TOUCH ${STAMP})
