# AddressSanitizer and UndefinedBehaviorSanitizer for every target of this tree,
# halting on the first report. Kept in its own build folder (build-asan).
#
# The same build records edge coverage of our own code (-fsanitize-coverage=trace-pc,
# Qt and other libraries stay uninstrumented) for the fuzz targets: into AFL++'s
# shared map when AFL++'s runtime is linked, else into a map of our own that the
# mutation driver in fuzz/ reads.
option(CORVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(CORVANE_SANITIZE)
  set(CORVANE_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  # -O1 with line tables only: a quarter less compile time than -O2 -g, and reports
  # still name file and line.
  add_compile_options(${CORVANE_SANITIZER_FLAGS} -O1 -g1 -fsanitize-coverage=trace-pc)
  add_link_options(${CORVANE_SANITIZER_FLAGS})

  add_library(corvane_coverage STATIC ${CMAKE_CURRENT_LIST_DIR}/EdgeCoverage.cpp)
  # The callback must not call itself.
  target_compile_options(corvane_coverage PRIVATE -fno-sanitize-coverage=trace-pc)
  link_libraries(corvane_coverage)
endif()
