# Turns the committed artwork (art/*.png) into one C++ source of byte arrays and a
# lookup table, so that the program carries its pictures without reading files at
# run time.  Run as a build step:
#   cmake -DART_DIR=<folder> -DOUTPUT=<file.cpp> -P embed_art.cmake
# File names carry the resource numbers: bitmap_<id>.png and icon_<kind>_<pixels>.png;
# any other file in the folder is ignored.  The output is rewritten only when its
# text changes, so an unchanged picture set never triggers a recompile.
file(GLOB pictures RELATIVE ${ART_DIR} ${ART_DIR}/*.png)
list(SORT pictures)

set(arrays "")
set(rows "")
set(index 0)
foreach(name IN LISTS pictures)
  if(name MATCHES "^bitmap_([0-9]+)\\.png$")
    set(row "{EMBEDDED_BITMAP, ${CMAKE_MATCH_1}, 0")
  elseif(name MATCHES "^icon_([0-9]+)_([0-9]+)\\.png$")
    set(row "{EMBEDDED_ICON, ${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}")
  else()
    continue()
  endif()
  file(READ ${ART_DIR}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR bytes "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
         "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND arrays "// ${name}\nconst unsigned char kArt${index}[${bytes}] = {\n${hex}};\n\n")
  string(APPEND rows "    ${row}, {kArt${index}, ${bytes}}},  // ${name}\n")
  math(EXPR index "${index} + 1")
endforeach()

if(index EQUAL 0)
  message(FATAL_ERROR "embed_art.cmake: no artwork found in ${ART_DIR}")
endif()

set(text "// Generated from src/resources/art by embed_art.cmake; edit the artwork, not this file.
#include \"resources/embedded_art_table.h\"

namespace quillet {
namespace {
${arrays}}  // namespace

const EmbeddedArtRow kEmbeddedArt[] = {
${rows}};
const std::size_t kEmbeddedArtCount = ${index};

}  // namespace quillet
")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
