# cmake -DFOLDER=<folder> -DSTAMP=<file> -P CheckIncludes.cmake
#
# A layer's include view decides what it can see only for includes that are looked up on the include
# path. A quoted include is first looked up beside the file that names it, in the source tree, so a
# path that climbs with ".." would reach any layer whatever the view holds; such includes are refused
# here, before the layer compiles. Includes name files from the repository root ("core/base/...").
file(GLOB files ${FOLDER}/*.h ${FOLDER}/*.cpp)
set(refusals "")
foreach(file IN LISTS files)
  # One list item per line: characters that CMake lists treat specially are taken out first.
  file(READ ${file} text)
  string(REGEX REPLACE "[][;\\]" "_" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">]")
      set(named "${CMAKE_MATCH_1}")
      if(named MATCHES "(^|/)\\.\\.(/|$)")
        string(APPEND refusals "${file}:${number}: error: #include \"${named}\" climbs with '..'; "
                               "name the file from the repository root, as the layer's view shows it\n")
      endif()
    endif()
  endforeach()
endforeach()
if(refusals)
  message(NOTICE "${refusals}")
  message(FATAL_ERROR "${FOLDER}: an include climbs out of its folder")
endif()
file(TOUCH ${STAMP})
