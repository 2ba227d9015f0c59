# Locates a Python 3.8 interpreter and sets Python_EXECUTABLE before FindPython
# runs. Candidates, in order: -DPython_EXECUTABLE, $PYTHON38, python3.8 on PATH,
# then pyenv's versions/3.8.*. A candidate counts only if it runs and reports
# 3.8 (a pyenv shim on PATH can exist and still refuse to run).

function(_brep_python_reports_38 candidate out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT candidate OR NOT EXISTS "${candidate}")
    return()
  endif()
  execute_process(
    COMMAND "${candidate}" -c "import sys; print('%d.%d' % sys.version_info[:2])"
    OUTPUT_VARIABLE reported OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND reported STREQUAL "3.8")
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

set(_brep_tried "")
set(_brep_candidates "")
if(Python_EXECUTABLE)
  list(APPEND _brep_candidates "${Python_EXECUTABLE}")
endif()
if(DEFINED ENV{PYTHON38})
  list(APPEND _brep_candidates "$ENV{PYTHON38}")
endif()
find_program(_brep_path_python38 python3.8 NO_CACHE)
if(_brep_path_python38)
  list(APPEND _brep_candidates "${_brep_path_python38}")
endif()
set(_brep_pyenv_root "$ENV{PYENV_ROOT}")
if(NOT _brep_pyenv_root)
  execute_process(COMMAND pyenv root OUTPUT_VARIABLE _brep_pyenv_root
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc ERROR_QUIET)
  if(NOT _rc EQUAL 0)
    set(_brep_pyenv_root "$ENV{HOME}/.pyenv")
  endif()
endif()
file(GLOB _brep_pyenv_pythons "${_brep_pyenv_root}/versions/3.8.*/bin/python3.8")
list(SORT _brep_pyenv_pythons COMPARE NATURAL ORDER DESCENDING)
list(APPEND _brep_candidates ${_brep_pyenv_pythons})

set(_brep_found "")
foreach(candidate IN LISTS _brep_candidates)
  list(APPEND _brep_tried "${candidate}")
  _brep_python_reports_38("${candidate}" ok)
  if(ok)
    set(_brep_found "${candidate}")
    break()
  endif()
endforeach()

if(NOT _brep_found)
  list(JOIN _brep_tried "\n  " _brep_tried_text)
  message(FATAL_ERROR
    "No Python 3.8 interpreter found. Tried (in order): -DPython_EXECUTABLE, "
    "$PYTHON38, python3.8 on PATH, pyenv versions/3.8.*:\n  ${_brep_tried_text}\n"
    "Pass -DPython_EXECUTABLE=/path/to/python3.8 or set PYTHON38.")
endif()
set(Python_EXECUTABLE "${_brep_found}" CACHE FILEPATH "Python 3.8 interpreter" FORCE)
find_package(Python 3.8 EXACT REQUIRED COMPONENTS Interpreter Development.Module)
