# Read by CTest after the window tests are listed (test_gtk_TESTS): each one
# that measures the program beside a load of its own runs alone.
foreach(test IN LISTS test_gtk_TESTS)
  if(test MATCHES "BesideALoad")
    set_tests_properties("${test}" PROPERTIES RUN_SERIAL ON)
  endif()
endforeach()
