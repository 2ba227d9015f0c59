# The Python component of `cmake --install` (and so of the wheel), besides the
# three extension modules that their own folders install:
#
# - every pure-Python module copied into the build's python folder, except
#   the reference core.py (a host brings its own module of that name);
# - a stub-only package <module>-stubs/ (__init__.pyi and the py.typed
#   marker) for each stubs/<module>.pyi and each of those pure-Python
#   modules: all are top-level modules, which PEP 561 cannot mark typed, and
#   type checkers look for <module>-stubs in site-packages.
#
# Included after every subdirectory, so that each copy into the python folder
# made at configure time is seen, whichever folder made it.

file(GLOB _brep_python_sources "${BREPCORE_PYTHON_DIR}/*.py")
list(REMOVE_ITEM _brep_python_sources "${BREPCORE_PYTHON_DIR}/core.py")
install(FILES ${_brep_python_sources} DESTINATION "${BREPCORE_PYTHON_INSTALL_DIR}" COMPONENT python)

# A pure-Python module's source is its own stub: the same stub-only package
# form lets type checkers read it (a top-level module cannot be marked typed).
file(GLOB _brep_stubs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/stubs/*.pyi")
foreach(_stub IN LISTS _brep_stubs _brep_python_sources)
  get_filename_component(_module "${_stub}" NAME_WE)
  install(FILES "${_stub}" DESTINATION "${BREPCORE_PYTHON_INSTALL_DIR}/${_module}-stubs"
          RENAME __init__.pyi COMPONENT python)
  install(FILES "${PROJECT_SOURCE_DIR}/stubs/py.typed" DESTINATION "${BREPCORE_PYTHON_INSTALL_DIR}/${_module}-stubs"
          COMPONENT python)
endforeach()
