# brenvik_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable per area, registered with CTest under its name.
# Every test runs with the offscreen Qt platform so that no display is needed, except those
# labelled wm, which tools/with-wm.sh runs under a window manager on a virtual display.
function(brenvik_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    if("wm" IN_LIST T_LABELS)
        # Window tests run on a desktop of their own with a window manager, a panel and a tray.
        add_test(NAME ${T_NAME} COMMAND ${CMAKE_SOURCE_DIR}/tools/with-wm.sh $<TARGET_FILE:${T_NAME}>)
    else()
        add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;BRENVIK_BUILD_DIR=${CMAKE_BINARY_DIR}"
        TIMEOUT 300)
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# brenvik_add_fuzz_target(NAME name SOURCES ... LIBS ...)
# With BRENVIK_FUZZ the target is a libFuzzer binary; otherwise it is linked to a
# small driver that replays the files of fuzz/corpus/<name>/ and runs as a CTest test,
# so every crash found and kept there stays a regression test.
function(brenvik_add_fuzz_target)
    cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    set_property(GLOBAL APPEND PROPERTY BRENVIK_FUZZ_TARGETS ${F_NAME})
    if(BRENVIK_FUZZ)
        # The libraries are instrumented already (BRENVIK_FUZZ in the top CMakeLists.txt).
        target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/ReplayDriver.cpp)
        add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${F_NAME})
        set_tests_properties(${F_NAME}_replay PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS fuzz)
    endif()
endfunction()
