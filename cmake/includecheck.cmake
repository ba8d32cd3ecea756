# One layer's include check (DayvaneLayers.cmake): every #include "DIR/NAME.h"
# of its files names a header of the layer itself or of a layer it links.
#   LAYER    the library;  ALLOWED  it and the layers it links, comma-separated
#   FILES    its sources and headers, comma-separated
#   SHARED_FILES, SHARED_ALLOWED  headers it shares with the other layers of its
#            folder, and what any of those links
#   OWNERS   the file of "header=owner,owner" lines;  SRC  the src/ folder
#   STAMP    written when every include is allowed
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" files "${FILES}")
file(STRINGS ${OWNERS} lines)
foreach(line ${lines})
  string(REPLACE "=" ";" parts "${line}")
  list(GET parts 0 header)
  list(GET parts 1 owner)
  string(REPLACE "," ";" owner "${owner}")
  set(OWNER_${header} ${owner})
endforeach()
set(faults "")
function(check_includes files allowed)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^#include \"[^\"]+\"")
    foreach(include ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${include}")
      if(NOT DEFINED OWNER_${header})
        continue()  # a header of no library (hosts/keytext.h) or beside the file
      endif()
      set(ok FALSE)
      foreach(owner ${OWNER_${header}})
        if(owner IN_LIST allowed)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH shown ${SRC}/.. ${file})
        string(REPLACE ";" " or " owners "${OWNER_${header}}")
        string(APPEND faults "  ${shown} includes ${header}, a header of ${owners}, "
          "which ${LAYER} does not link\n")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()
check_includes("${files}" "${allowed}")
string(REPLACE "," ";" shared_files "${SHARED_FILES}")
string(REPLACE "," ";" shared_allowed "${SHARED_ALLOWED}")
check_includes("${shared_files}" "${shared_allowed}")
if(faults)
  message(FATAL_ERROR "${LAYER} includes headers of libraries it does not link:\n${faults}")
endif()
file(WRITE ${STAMP} "")
