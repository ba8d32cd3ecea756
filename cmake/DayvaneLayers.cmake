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
