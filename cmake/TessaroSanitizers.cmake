# TESSARO_SANITIZE: "" (none), "address" (AddressSanitizer + UndefinedBehaviorSanitizer) or
# "thread" (ThreadSanitizer). The flags reach every object of the build, JUCE's (juce_mods) too,
# so a sanitized build compiles JUCE again: keep it in a build folder of its own (build/asan,
# build/tsan), since objects of differently built JUCE do not mix.
#
# The runtime options (ASAN_OPTIONS, UBSAN_OPTIONS, TSAN_OPTIONS) are set by `./tessaro test`;
# the suppression files they name are in tests/sanitizers/.
set(TESSARO_SANITIZE "" CACHE STRING "sanitizers for every object: \"\", \"address\" (ASan+UBSan) or \"thread\" (TSan)")
set_property(CACHE TESSARO_SANITIZE PROPERTY STRINGS "" address thread)

if(TESSARO_SANITIZE STREQUAL "")
    return()
endif()
if(TESSARO_FUZZ)
    message(FATAL_ERROR "TESSARO_SANITIZE and TESSARO_FUZZ do not go together: the fuzz build brings its own sanitizers")
endif()

if(TESSARO_SANITIZE STREQUAL "address")
    set(tessaro_sanitize_flags -fsanitize=address,undefined -fno-omit-frame-pointer)
    # Our own code: any undefined behaviour ends the program, so a report fails its test.
    set(tessaro_sanitize_own_flags -fno-sanitize-recover=undefined)
elseif(TESSARO_SANITIZE STREQUAL "thread")
    set(tessaro_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
    set(tessaro_sanitize_own_flags)
else()
    message(FATAL_ERROR "TESSARO_SANITIZE must be \"\", \"address\" or \"thread\", not \"${TESSARO_SANITIZE}\"")
endif()

# JUCE is defined already (cmake/TessaroJuce.cmake): its module objects get the flags directly.
# Its undefined-behaviour checks stay on but recoverable, because the runtime can suppress only
# recoverable reports: the known harmless ones inside JUCE are suppressed by file
# (tests/sanitizers/ubsan.supp), and UBSAN_OPTIONS=halt_on_error=1 makes every other one fatal.
target_compile_options(juce_mods PRIVATE ${tessaro_sanitize_flags})

# Everything defined from here on (the project's libraries, the program, the tests) gets them
# through the folder's options.
add_compile_options(${tessaro_sanitize_flags} ${tessaro_sanitize_own_flags})
add_link_options(${tessaro_sanitize_flags})
message(STATUS "Tessaro: sanitizers '${TESSARO_SANITIZE}' on every object, JUCE included")
