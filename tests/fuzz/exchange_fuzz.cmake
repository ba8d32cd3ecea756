# Fuzz targets of the exchange readers (libFuzzer, clang only): the vCard and
# CSV readers and the iCalendar reader, each with a small seed corpus in
# corpus/NAME. Each also runs as a short CTest over its seeds.
#
#   CXX=clang++ cmake -S . -B build-fuzz -DDAYVANE_FUZZ=ON
#   build-fuzz/fuzz_vcard tests/fuzz/corpus/vcard
if(DAYVANE_FUZZ)
  # Every fuzz target, so that a fuzzing build (./test) makes only them:
  #   cmake --build build-clang --target fuzz-targets
  add_custom_target(fuzz-targets)
  set(EXCHANGE_FUZZ_TARGETS vcard csv)
  if(TARGET dayvane_ical)
    list(APPEND EXCHANGE_FUZZ_TARGETS ical)
  endif()
  foreach(name ${EXCHANGE_FUZZ_TARGETS})
    add_executable(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzz.cpp)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE $<IF:$<STREQUAL:${name},ical>,dayvane_ical,dayvane_exchange>)
    add_dependencies(fuzz-targets fuzz_${name})
    # New inputs go to the build folder (the first folder named), never into the corpus here.
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz-corpus/${name})
    add_test(NAME fuzz.${name} COMMAND fuzz_${name} -runs=20000 -max_total_time=20
             ${PROJECT_BINARY_DIR}/fuzz-corpus/${name} ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 60 LABELS fuzz)
  endforeach()
endif()
