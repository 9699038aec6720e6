# Writes OUTPUT, a C++ file that defines each NAME of FILES ("NAME=PATH|NAME=PATH...") as the
# text of its file. Run as a script: cmake -DOUTPUT=... -DFILES=... -P EmbedPage.cmake
set(source "// Generated from the page's files by cmake/EmbedPage.cmake.\n#include \"view_page.h\"\n")
string(REPLACE "|" ";" entries "${FILES}")
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "=.*" "" name "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" input "${entry}")
    file(READ "${input}" text)
    # Raw literals whose delimiter the page's files never hold.
    string(FIND "${text}" ")page\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${input} holds )page\" and cannot be embedded")
    endif()
    string(APPEND source "\nextern const char ${name}[] = R\"page(${text})page\";\n")
endforeach()
file(WRITE "${OUTPUT}" "${source}")
