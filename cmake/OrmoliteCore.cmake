# The portable core: every source under core/ goes into one static library.
# Globbing keeps parallel work from colliding on a hand-kept file list.
file(GLOB_RECURSE ORMOLITE_CORE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/*.cpp)
add_library(ormolite_core STATIC ${ORMOLITE_CORE_SOURCES})
target_include_directories(ormolite_core PUBLIC ${PROJECT_SOURCE_DIR})
find_package(Threads REQUIRED)
target_link_libraries(ormolite_core PUBLIC Threads::Threads)
