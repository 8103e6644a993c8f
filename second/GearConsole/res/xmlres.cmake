# Writes the "#define NAME VALUE" lines of the given headers as the layout's
# resource-name file: single spaces, decimal values, in header order.
#   cmake -DHEADERS="a.h,b.h" -DOUTPUT=GearConsole.xmlres -P xmlres.cmake
string(REPLACE "," ";" _headers "${HEADERS}")
set(_text "")
foreach(_header IN LISTS _headers)
  file(STRINGS "${_header}" _lines REGEX "^#define[ \t]")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^#define[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+(-?[0-9]+|0[xX][0-9a-fA-F]+)[ \t]*$")
      math(EXPR _value "${CMAKE_MATCH_2}" OUTPUT_FORMAT DECIMAL)
      string(APPEND _text "#define ${CMAKE_MATCH_1} ${_value}\n")
    endif()
  endforeach()
endforeach()
file(WRITE "${OUTPUT}.part" "${_text}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
