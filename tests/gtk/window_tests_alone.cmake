# Read by CTest after the window tests are listed (test_gtk_TESTS). Each
# window test runs with no other test beside it: some compare what the screen
# shows at two moments (a tooltip's label before and after, a recording's
# length against the clock) and read a busy machine's late frames as a fault.
foreach(test IN LISTS test_gtk_TESTS)
  set_tests_properties("${test}" PROPERTIES RUN_SERIAL ON)
endforeach()
