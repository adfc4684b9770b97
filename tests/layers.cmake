# Checks that every folder of src/ includes only from itself and the layers beneath it:
#   bank  <  shell  <  exam, results, review (the window families, side by side)  <  app
# A family that reaches into another would build today and tangle the two tomorrow.
# Run as: cmake -DSRC=<path to src> -P layers.cmake
cmake_minimum_required(VERSION 3.21)
if(NOT SRC)
  message(FATAL_ERROR "layers.cmake: give the source folder with -DSRC=...")
endif()

set(allowed_bank bank)
set(allowed_shell bank shell)
set(allowed_exam bank shell exam)
set(allowed_results bank shell results)
set(allowed_review bank shell review)
set(allowed_app bank shell exam results review app)
# The desktop launcher stands on the bank alone.
set(allowed_launcher bank launcher)
set(folders bank shell exam results review app launcher)

set(offences "")
foreach(folder IN LISTS folders)
  file(GLOB sources "${SRC}/${folder}/*.h" "${SRC}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/([^\"]*)\".*" "\\1;\\2" parts "${line}")
      list(GET parts 0 included)
      list(GET parts 1 header)
      if(NOT included IN_LIST allowed_${folder})
        file(RELATIVE_PATH where "${SRC}/.." "${source}")
        list(JOIN allowed_${folder} ", " may)
        string(APPEND offences "  ${where} includes ${included}/${header}; ${folder} may include only ${may}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "A folder includes from a layer it does not stand on:\n${offences}")
endif()
