option(DAYVANE_LAYER_CHECKS "Check that each library links with only the libraries it declares" ON)

# One library a folder of src/. Each links only the libraries its code uses;
# dayvane_layer() also builds a layer check that pulls in every object of the
# library, so that a call into a library it does not link fails the build even
# where the whole program would happen to resolve it.
#
#   dayvane_layer(NAME [SOURCES...] [LINKS libs...])
function(dayvane_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "SOURCES;LINKS")
  add_library(${name} STATIC ${LAYER_SOURCES})
  # For the include check, made once every layer is known.
  set_property(GLOBAL APPEND PROPERTY DAYVANE_LAYERS ${name})
  set_property(GLOBAL PROPERTY DAYVANE_LAYER_DIR_${name} ${CMAKE_CURRENT_SOURCE_DIR})
  list(TRANSFORM LAYER_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  set_property(GLOBAL PROPERTY DAYVANE_LAYER_SOURCES_${name} ${LAYER_SOURCES})
  set_property(GLOBAL PROPERTY DAYVANE_LAYER_LINKS_${name} ${LAYER_LINKS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(LAYER_LINKS)
    target_link_libraries(${name} PUBLIC ${LAYER_LINKS})
  endif()
  # The native build checks the layers; under Emscripten each check would be a
  # page of its own, and its linker cannot take a whole archive.
  if(EMSCRIPTEN)
    return()
  endif()
  if(DAYVANE_LAYER_CHECKS AND CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED)
    add_executable(${name}_layer_check ${PROJECT_SOURCE_DIR}/cmake/layercheck.cpp)
    target_link_libraries(${name}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
    set_target_properties(${name}_layer_check PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/layer-checks)
  endif()
endfunction()

# The sources of the folder this is called from (main.cpp, an executable's entry, left out).
function(dayvane_folder_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The include check: a library includes only its own headers and those of the
# libraries it links (directly or through them), so that a header of a library
# it does not link fails the build as a call into it does. A header belongs to
# the library that compiles the source of its name (platform/graph.h to the one
# with graph.cpp), to none when a program compiles it; a header without a
# source belongs to every library of its folder.
option(DAYVANE_INCLUDE_CHECKS "Check that each library includes only the libraries it links" ON)

# The layers a layer links, directly or through others.
function(dayvane_layer_closure name out)
  set(seen "")
  set(todo ${name})
  while(todo)
    list(POP_FRONT todo next)
    get_property(links GLOBAL PROPERTY DAYVANE_LAYER_LINKS_${next})
    get_property(layers GLOBAL PROPERTY DAYVANE_LAYERS)
    foreach(link ${links})
      if(link IN_LIST layers AND NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND todo ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(dayvane_layer_include_checks)
  if(NOT DAYVANE_INCLUDE_CHECKS OR EMSCRIPTEN)
    return()
  endif()
  get_property(layers GLOBAL PROPERTY DAYVANE_LAYERS)
  # Each header of a layer's folder, relative to src/, and its owners.
  set(owners "")
  foreach(layer ${layers})
    get_property(dir GLOBAL PROPERTY DAYVANE_LAYER_DIR_${layer})
    get_property(sources GLOBAL PROPERTY DAYVANE_LAYER_SOURCES_${layer})
    file(GLOB headers ${dir}/*.h)
    foreach(header ${headers})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${header})
      string(REGEX REPLACE "\\.h$" ".cpp" source ${header})
      get_property(owner GLOBAL PROPERTY DAYVANE_HEADER_OWNER_${relative})
      if(source IN_LIST sources)
        set_property(GLOBAL PROPERTY DAYVANE_HEADER_OWNER_${relative} ${layer})
        set_property(GLOBAL PROPERTY DAYVANE_HEADER_OWNED_${relative} TRUE)
      elseif(EXISTS ${source})
        continue()  # a program's own, beside the library (desktop_host.h)
      else()
        get_property(owned GLOBAL PROPERTY DAYVANE_HEADER_OWNED_${relative})
        if(NOT owned)
          set_property(GLOBAL APPEND PROPERTY DAYVANE_HEADER_OWNER_${relative} ${layer})
        endif()
      endif()
      list(APPEND owners ${relative})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES owners)
  set(map "")
  foreach(relative ${owners})
    get_property(owner GLOBAL PROPERTY DAYVANE_HEADER_OWNER_${relative})
    list(REMOVE_DUPLICATES owner)
    string(REPLACE ";" "," owner "${owner}")
    string(APPEND map "${relative}=${owner}\n")
  endforeach()
  set(map_file ${PROJECT_BINARY_DIR}/layer-checks/header-owners.txt)
  file(WRITE ${map_file} "${map}")
  foreach(layer ${layers})
    dayvane_layer_closure(${layer} allowed_${layer})
    list(APPEND allowed_${layer} ${layer})
  endforeach()
  foreach(layer ${layers})
    get_property(dir GLOBAL PROPERTY DAYVANE_LAYER_DIR_${layer})
    get_property(sources GLOBAL PROPERTY DAYVANE_LAYER_SOURCES_${layer})
    # Its own headers; a header several layers of the folder share may include
    # what any of them links.
    set(files ${sources})
    set(shared_files "")
    set(shared_allowed "")
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    foreach(header ${headers})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${header})
      get_property(owner GLOBAL PROPERTY DAYVANE_HEADER_OWNER_${relative})
      list(REMOVE_DUPLICATES owner)
      list(LENGTH owner count)
      if(count EQUAL 0)
        continue()  # a program's own header
      elseif(count EQUAL 1)
        list(APPEND files ${header})
      else()
        list(APPEND shared_files ${header})
        foreach(o ${owner})
          list(APPEND shared_allowed ${allowed_${o}})
        endforeach()
      endif()
    endforeach()
    string(REPLACE ";" "," allowed "${allowed_${layer}}")
    string(REPLACE ";" "," file_list "${files}")
    string(REPLACE ";" "," shared_list "${shared_files}")
    string(REPLACE ";" "," shared_allowed "${shared_allowed}")
    set(stamp ${PROJECT_BINARY_DIR}/layer-checks/${layer}.includes)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DLAYER=${layer} -DALLOWED=${allowed} -DFILES=${file_list}
        -DSHARED_FILES=${shared_list} -DSHARED_ALLOWED=${shared_allowed}
        -DOWNERS=${map_file} -DSRC=${PROJECT_SOURCE_DIR}/src -DSTAMP=${stamp}
        -P ${PROJECT_SOURCE_DIR}/cmake/includecheck.cmake
      DEPENDS ${files} ${shared_files} ${map_file} ${PROJECT_SOURCE_DIR}/cmake/includecheck.cmake
      COMMENT "Checking the includes of ${layer}" VERBATIM)
    add_custom_target(${layer}_include_check ALL DEPENDS ${stamp})
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dayvane_layer_include_checks)
