# tessaro_library(<target> CORE|GUI <folder>)
# A static library of every .cpp in <folder>, unity batches of 16 and a precompiled header:
# CORE has only juce_core, juce_events, juce_data_structures and juce_audio_basics (engine and
# model code); GUI has every module the program uses (interface code).
set(TESSARO_PCH_CORE ${CMAKE_SOURCE_DIR}/pch/CorePch.h)
set(TESSARO_PCH_GUI  ${CMAKE_SOURCE_DIR}/pch/GuiPch.h)

function(tessaro_library name layer folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/(Main\\.cpp|[A-Za-z]*ProcessObjects\\.cpp)$")
    if(NOT sources)  # a folder whose first code has not come yet
        set(sources ${CMAKE_BINARY_DIR}/empty/${name}.cpp)
        file(WRITE ${sources} "// no sources yet\n")
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC juce_mods)
    target_precompile_headers(${name} PRIVATE ${TESSARO_PCH_${layer}})
    target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${TESSARO_UNITY} UNITY_BUILD_BATCH_SIZE 16
                                             UNITY_BUILD_UNIQUE_ID TESSARO_UNITY_ID)
endfunction()

# tessaro_test(<target> LINK <libraries...> SOURCES <files...>): one GoogleTest program of a
# folder, linking only the layers of that folder and below.
function(tessaro_test name)
    cmake_parse_arguments(T "" "" "LINK;SOURCES" ${ARGN})
    if(NOT T_SOURCES)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE tessaro_testmain ${T_LINK})
    target_precompile_headers(${name} REUSE_FROM tessaro_testmain)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${TESSARO_UNITY} UNITY_BUILD_BATCH_SIZE 16
                                             UNITY_BUILD_UNIQUE_ID TESSARO_UNITY_ID)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "TESSARO_APP=$<TARGET_FILE:Tessaro>"
                                    ENVIRONMENT_MODIFICATION "TESSARO_SHM_PREFIX=set:tessaro_ctest_")
endfunction()
