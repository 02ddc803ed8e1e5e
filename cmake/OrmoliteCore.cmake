# The portable core: every source under core/ goes into one static library.
# Globbing keeps parallel work from colliding on a hand-kept file list.
file(GLOB_RECURSE ORMOLITE_CORE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/*.cpp)

# libzip: the ZIP container of project packages, reached only through core/project/ZipArchive.cpp.
# Debian has no MinGW-w64 build of it yet, so a cross build without one leaves that one source out: the
# core library still builds, and a program linking the package store needs a cross-built libzip.
# (Debian's CMake package file of libzip names tools of another package, so the library is found here
# directly; a cross build searches only the target's root.)
find_path(ORMOLITE_LIBZIP_INCLUDE zip.h)
find_library(ORMOLITE_LIBZIP_LIBRARY zip)
if(ORMOLITE_LIBZIP_INCLUDE AND ORMOLITE_LIBZIP_LIBRARY)
  set(ORMOLITE_HAVE_LIBZIP ON)
elseif(CMAKE_CROSSCOMPILING)
  message(STATUS "libzip not found for the target: core/project/ZipArchive.cpp is left out")
  list(FILTER ORMOLITE_CORE_SOURCES EXCLUDE REGEX "/core/project/ZipArchive\\.cpp$")
else()
  message(FATAL_ERROR "libzip not found (install libzip-dev)")
endif()

add_library(ormolite_core STATIC ${ORMOLITE_CORE_SOURCES})
if(ORMOLITE_HAVE_LIBZIP)
  target_include_directories(ormolite_core SYSTEM PRIVATE ${ORMOLITE_LIBZIP_INCLUDE})
  target_link_libraries(ormolite_core PRIVATE ${ORMOLITE_LIBZIP_LIBRARY})
endif()
target_include_directories(ormolite_core PUBLIC ${PROJECT_SOURCE_DIR})
find_package(Threads REQUIRED)
target_link_libraries(ormolite_core PUBLIC Threads::Threads)

# zlib: DEFLATE for PNG image data and ZIP entries. The Windows build links Debian's MinGW-w64 zlib
# (libz-mingw-w64-dev) statically, so the program needs no zlib1.dll beside it.
if(CMAKE_CROSSCOMPILING)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
target_link_libraries(ormolite_core PUBLIC ZLIB::ZLIB)

# nlohmann-json is header-only and used only inside core sources (the JSON reader). The cross build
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
  target_include_directories(ormolite_core SYSTEM PRIVATE ${ORMOLITE_NLOHMANN_INCLUDE})
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  target_link_libraries(ormolite_core PRIVATE nlohmann_json::nlohmann_json)
endif()
