# The portable core: a stack of static libraries, one per folder under core/, each linking only downward.
#
# The direction is enforced by the compiler, not by review: a layer is compiled with an include view that
# holds its own folder and the folders below it and nothing else (a directory of links under the build
# tree), and the source tree itself is not on its include path. A header from a higher layer therefore
# does not exist for it, and `#include "core/edit/..."` from core/render fails to compile.
#
# Globbing keeps parallel work from colliding on a hand-kept file list.

set(ORMOLITE_LAYER_VIEWS ${CMAKE_BINARY_DIR}/layer-views)

# ormolite_layer(NAME DEPENDS lower...) - one layer; DEPENDS names the layers directly below it.
function(ormolite_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/${name}/*.cpp)
  if(ORMOLITE_EXCLUDED_SOURCES)
    list(REMOVE_ITEM sources ${ORMOLITE_EXCLUDED_SOURCES})
  endif()

  # Every layer this one may see: itself and, through its direct dependencies, all below.
  set(visible ${name})
  foreach(dep IN LISTS ARG_DEPENDS)
    get_property(below GLOBAL PROPERTY ORMOLITE_LAYER_SEES_${dep})
    list(APPEND visible ${below})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY ORMOLITE_LAYER_SEES_${name} ${visible})

  set(view ${ORMOLITE_LAYER_VIEWS}/${name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view}/core)
  foreach(layer IN LISTS visible)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/core/${layer} ${view}/core/${layer} SYMBOLIC)
  endforeach()

  set(target ormolite_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    set_property(GLOBAL APPEND PROPERTY ORMOLITE_CORE_LIBRARIES ${target})
    target_include_directories(${target} PUBLIC ${view})
    foreach(dep IN LISTS ARG_DEPENDS)
      target_link_libraries(${target} PUBLIC ormolite_${dep})
    endforeach()
  else()
    # A layer with no sources yet still has its place (and its view) in the stack.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${view})
    foreach(dep IN LISTS ARG_DEPENDS)
      target_link_libraries(${target} INTERFACE ormolite_${dep})
    endforeach()
  endif()
endfunction()

# libzip: the ZIP container of project packages, reached only through core/project/ZipArchive.cpp.
# A cross build without a target libzip leaves that one source out: the core still builds, and a program
# linking the package store needs a cross-built libzip. (Debian's CMake package file of libzip names tools
# of another package, so the library is found here directly; a cross build searches only the target's root.)
# The Windows build takes the static libzip that scripts/mingw-libzip.sh cross-builds from Debian's source
# (pass -Dlibzip_DIR=<its folder>/lib/cmake/libzip; a prefix path is not searched in a cross build).
set(ORMOLITE_EXCLUDED_SOURCES "")
if(CMAKE_CROSSCOMPILING AND libzip_DIR)
  find_package(libzip CONFIG REQUIRED)
  set(ORMOLITE_LIBZIP_LIBRARY libzip::zip)
  set(ORMOLITE_HAVE_LIBZIP ON)
else()
  find_path(ORMOLITE_LIBZIP_INCLUDE zip.h)
  find_library(ORMOLITE_LIBZIP_LIBRARY zip)
  if(ORMOLITE_LIBZIP_INCLUDE AND ORMOLITE_LIBZIP_LIBRARY)
    set(ORMOLITE_HAVE_LIBZIP ON)
  elseif(CMAKE_CROSSCOMPILING)
    message(STATUS "libzip not found for the target: core/project/ZipArchive.cpp is left out")
    set(ORMOLITE_EXCLUDED_SOURCES ${PROJECT_SOURCE_DIR}/core/project/ZipArchive.cpp)
  else()
    message(FATAL_ERROR "libzip not found (install libzip-dev)")
  endif()
endif()

ormolite_layer(base)
ormolite_layer(kernels DEPENDS base)
ormolite_layer(model DEPENDS base)
ormolite_layer(render DEPENDS model kernels)
ormolite_layer(text DEPENDS model kernels)
ormolite_layer(edit DEPENDS render text)
ormolite_layer(project DEPENDS edit)
ormolite_layer(psd DEPENDS project)
ormolite_layer(workspace DEPENDS psd project)
ormolite_layer(automation DEPENDS workspace)

find_package(Threads REQUIRED)
target_link_libraries(ormolite_base PUBLIC Threads::Threads)

# zlib: DEFLATE for PNG image data and ZIP entries. The Windows build links Debian's MinGW-w64 zlib
# (libz-mingw-w64-dev) statically, so the program needs no zlib1.dll beside it.
if(CMAKE_CROSSCOMPILING)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
target_link_libraries(ormolite_project PUBLIC ZLIB::ZLIB)

if(ORMOLITE_HAVE_LIBZIP)
  if(ORMOLITE_LIBZIP_INCLUDE)
    target_include_directories(ormolite_project SYSTEM PRIVATE ${ORMOLITE_LIBZIP_INCLUDE})
  endif()
  target_link_libraries(ormolite_project PRIVATE ${ORMOLITE_LIBZIP_LIBRARY})
endif()

# nlohmann-json is header-only and used only inside the project layer (the JSON reader). The cross build
# must not see the host's /usr/include as a whole, so it gets a private include directory holding a
# link to the nlohmann folder alone.
if(CMAKE_CROSSCOMPILING)
  find_path(ORMOLITE_NLOHMANN_ROOT nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ORMOLITE_NLOHMANN_ROOT)
    message(FATAL_ERROR "nlohmann/json.hpp not found (install nlohmann-json3-dev)")
  endif()
  set(ORMOLITE_NLOHMANN_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
  file(MAKE_DIRECTORY ${ORMOLITE_NLOHMANN_INCLUDE})
  if(NOT EXISTS ${ORMOLITE_NLOHMANN_INCLUDE}/nlohmann)
    file(CREATE_LINK ${ORMOLITE_NLOHMANN_ROOT}/nlohmann ${ORMOLITE_NLOHMANN_INCLUDE}/nlohmann SYMBOLIC)
  endif()
  target_include_directories(ormolite_project SYSTEM PRIVATE ${ORMOLITE_NLOHMANN_INCLUDE})
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  target_link_libraries(ormolite_project PRIVATE nlohmann_json::nlohmann_json)
endif()

# The whole core, for the program, the tests and the benchmarks.
add_library(ormolite_core INTERFACE)
target_link_libraries(ormolite_core INTERFACE ormolite_automation)
