# The kernel is built in layers, one source folder each, every layer a library
# that links only the layers below it:
#
#   base -> geometry -> entities -> rules -> model -> operations -> interaction, render
#
# A layer's sources see only their own folder and the folders of the layers it
# depends on: each layer exports an include root that holds nothing but a link
# to its own folder, so `#include "operations/..."` from the model does not
# compile. Code above the kernel (the binding, tests, benchmarks) links the
# umbrella target `brepkernel` and includes from the source root.

# brepcore_layer(<folder> [DEPENDS <lower folder>...] [SOURCES_FROM <dir>])
# Makes target brep_<folder> from <folder>/*.cpp (an interface library when
# the folder has none).
function(brepcore_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "" "DEPENDS")
  set(source_dir "${PROJECT_SOURCE_DIR}/${folder}")
  set(view "${PROJECT_BINARY_DIR}/layers/${folder}")
  file(MAKE_DIRECTORY "${view}")
  if(NOT EXISTS "${view}/${folder}")
    file(CREATE_LINK "${source_dir}" "${view}/${folder}" SYMBOLIC)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${source_dir}/*.cpp")
  set(target brep_${folder})
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${view}")
  foreach(lower IN LISTS L_DEPENDS)
    target_link_libraries(${target} ${scope} brep_${lower})
  endforeach()
endfunction()

# Sanitized builds instrument everything built here, kernel, modules, tests
# and benchmarks alike, from one list of flags.
function(brepcore_sanitize_everything)
  set(flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${flags})
  add_link_options(${flags})
endfunction()
