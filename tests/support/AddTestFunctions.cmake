# Read by CTest (a folder's TEST_INCLUDE_FILES, written by sorvane_window_test(... EACH_FUNCTION)):
# adds one test a test function of QtTest class ${class} of ${program}, named ${test}.<function>,
# from the list the program gives (-functions). Data rows are not split: a function runs all its rows.
# When the program is not built or cannot list its functions, the whole class is the one test
# ${test}, which then fails as the program does.
set(functions "")
if(EXISTS "${program}")
  execute_process(
    COMMAND "${cmake}" -E env QT_QPA_PLATFORM=offscreen "${program}" ${class} -functions
    OUTPUT_VARIABLE listed
    RESULT_VARIABLE status
    ERROR_QUIET
    TIMEOUT 60)
  if(status EQUAL 0)
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" functions "${listed}")
    list(TRANSFORM functions REPLACE "\\(\\)$" "")
  endif()
endif()
if(functions)
  foreach(function IN LISTS functions)
    add_test(${test}.${function} "${program}" ${class} ${function})
    set_tests_properties(${test}.${function} PROPERTIES
      ENVIRONMENT "${environment}" TIMEOUT ${timeout} COST ${timeout})
  endforeach()
else()
  add_test(${test} "${program}" ${class})
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${timeout} COST ${timeout})
endif()
