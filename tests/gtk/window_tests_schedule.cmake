# Read by CTest after the GTK host's tests are listed (test_gtk_TESTS). Each
# has a virtual display of its own (own_display.sh), so they run side by side.
# A window test keeps about two cores busy (the program, its web process and
# the X server), so each takes two of `ctest -j`'s slots: a two-core machine
# runs one at a time, eight cores four beside other tests. Being the longest,
# they start first. The order tests that put a busy loop on every core
# ("BesideALoad" in their names) need the machine to themselves. Real input
# through a web process is slow on a loaded machine, not stuck: a window
# test has 15 minutes before CTest ends it.
foreach(test IN LISTS test_gtk_TESTS)
  if(test MATCHES "BesideALoad")
    set_tests_properties("${test}" PROPERTIES RUN_SERIAL ON TIMEOUT 900)
  else()
    set_tests_properties("${test}" PROPERTIES PROCESSORS 2 COST 60 TIMEOUT 900)
  endif()
endforeach()
