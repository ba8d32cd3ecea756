# Fuzz targets of the exchange readers (libFuzzer, clang only): the vCard and
# CSV readers, the iCalendar reader and the sync's editor of items, the
# birthdays, note file names and appointment lines, the sync's configuration
# file, and the backup archives a restore reads, each with a small seed corpus in
# corpus/NAME. Each also runs as a short CTest over its seeds.
#
#   CXX=clang++ cmake -S . -B build-fuzz -DDAYVANE_FUZZ=ON
#   build-fuzz/fuzz_vcard tests/fuzz/corpus/vcard
if(DAYVANE_FUZZ)
  # One seed for the short runs, so that a run finds the same inputs on every
  # machine and passes or fails on the code alone (0: a new seed each run).
  set(DAYVANE_FUZZ_SEED 1 CACHE STRING "libFuzzer seed of the fuzz tests")
  # Every fuzz target, so that a fuzzing build (./test) makes only them:
  #   cmake --build build-clang --target fuzz-targets
  add_custom_target(fuzz-targets)
  set(EXCHANGE_FUZZ_TARGETS vcard csv anniversaries)
  if(TARGET dayvane_ical)
    list(APPEND EXCHANGE_FUZZ_TARGETS ical itemedit)
  endif()
  foreach(name ${EXCHANGE_FUZZ_TARGETS})
    add_executable(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzz.cpp)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    if(name STREQUAL "ical" OR name STREQUAL "itemedit")
      target_link_libraries(fuzz_${name} PRIVATE dayvane_ical)
    else()
      target_link_libraries(fuzz_${name} PRIVATE dayvane_exchange)
    endif()
    add_dependencies(fuzz-targets fuzz_${name})
    # New inputs go to the build folder (the first folder named), never into the corpus here.
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz-corpus/${name})
    add_test(NAME fuzz.${name} COMMAND fuzz_${name} -runs=20000 -max_total_time=20 -seed=${DAYVANE_FUZZ_SEED}
             ${PROJECT_BINARY_DIR}/fuzz-corpus/${name} ${CMAKE_CURRENT_LIST_DIR}/corpus/${name})
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 60 LABELS fuzz)
  endforeach()
  # The sync's configuration file (inih, and the collections it names).
  add_executable(fuzz_syncconfig ${CMAKE_CURRENT_LIST_DIR}/syncconfig_fuzz.cpp)
  target_compile_options(fuzz_syncconfig PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_syncconfig PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_syncconfig PRIVATE dayvane_sync)
  add_dependencies(fuzz-targets fuzz_syncconfig)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz-corpus/syncconfig)
  add_test(NAME fuzz.syncconfig COMMAND fuzz_syncconfig -runs=20000 -max_total_time=20 -seed=${DAYVANE_FUZZ_SEED}
           ${PROJECT_BINARY_DIR}/fuzz-corpus/syncconfig ${CMAKE_CURRENT_LIST_DIR}/corpus/syncconfig)
  set_tests_properties(fuzz.syncconfig PROPERTIES TIMEOUT 60 LABELS fuzz)
  # The backup archives as restore reads them (libarchive), from dayvane-data's own code.
  find_package(LibArchive)
  find_package(PkgConfig)
  pkg_check_modules(NETTLE IMPORTED_TARGET nettle)
  if(LibArchive_FOUND AND NETTLE_FOUND)
    set(tool ${PROJECT_SOURCE_DIR}/tools/dayvane-data)
    add_executable(fuzz_backup ${CMAKE_CURRENT_LIST_DIR}/backup_fuzz.cpp ${tool}/backuparchive.cpp)
    target_include_directories(fuzz_backup PRIVATE ${tool})
    target_compile_options(fuzz_backup PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_backup PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_backup PRIVATE dayvane_platform LibArchive::LibArchive
      PkgConfig::NETTLE)
    add_dependencies(fuzz-targets fuzz_backup)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz-corpus/backup)
    add_test(NAME fuzz.backup COMMAND fuzz_backup -runs=3000 -max_total_time=20 -seed=${DAYVANE_FUZZ_SEED}
             ${PROJECT_BINARY_DIR}/fuzz-corpus/backup ${CMAKE_CURRENT_LIST_DIR}/corpus/backup)
    set_tests_properties(fuzz.backup PROPERTIES TIMEOUT 60 LABELS fuzz)
  endif()
endif()
