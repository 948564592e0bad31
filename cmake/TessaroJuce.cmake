# JUCE from Debian's packages, compiled once into one static library that every target links.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Debian builds JUCE without its bundled codec and image libraries: link the system ones.
pkg_check_modules(JUCE_SYS_DEPS REQUIRED IMPORTED_TARGET
    zlib flac vorbisenc vorbisfile vorbis ogg libpng libjpeg libcurl)

# The VST2 ABI comes from fst-dev; JUCE expects a fixed-size speaker array in it, and the
# header's own "# warning" notes about undocumented fields would repeat in every build.
set(TESSARO_FST_DIR ${CMAKE_BINARY_DIR}/fst)
foreach(d fst vst2.x)
    if(NOT EXISTS ${TESSARO_FST_DIR}/pluginterfaces/${d}/fst.stamp2)
        file(READ /usr/include/pluginterfaces/${d}/fst.h txt)
        string(REPLACE "speakers[];" "speakers[8];" txt "${txt}")
        string(REGEX REPLACE "\n# *warning [^\n]*" "\n" txt "${txt}")
        file(WRITE ${TESSARO_FST_DIR}/pluginterfaces/${d}/fst.stamp2 "")
        file(WRITE ${TESSARO_FST_DIR}/pluginterfaces/${d}/fst.h "${txt}")
        file(COPY /usr/include/pluginterfaces/${d}/aeffect.h /usr/include/pluginterfaces/${d}/aeffectx.h
             DESTINATION ${TESSARO_FST_DIR}/pluginterfaces/${d})
    endif()
endforeach()
juce_set_vst2_sdk_path(${TESSARO_FST_DIR})

add_library(juce_mods STATIC)
target_link_libraries(juce_mods
    PRIVATE juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
            juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_devices
            juce::juce_audio_formats juce::juce_audio_processors juce::juce_audio_utils juce::juce_opengl
            juce::juce_dsp juce::juce_cryptography
    PUBLIC  juce::juce_recommended_config_flags PkgConfig::JUCE_SYS_DEPS Threads::Threads rt dl)
target_compile_definitions(juce_mods
    PUBLIC  JUCE_WEB_BROWSER=0 JUCE_USE_CURL=1 JUCE_LOAD_CURL_SYMBOLS_LAZILY=0 JUCE_JACK=1 JUCE_ALSA=1
            JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1 JUCE_PLUGINHOST_VST=1
            JUCE_STANDALONE_APPLICATION=1 JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_MODAL_LOOPS_PERMITTED=1
            JUCE_USE_MP3AUDIOFORMAT=0 JUCE_STRICT_REFCOUNTEDPOINTER=1
    INTERFACE $<TARGET_PROPERTY:juce_mods,COMPILE_DEFINITIONS>)
target_include_directories(juce_mods PUBLIC ${TESSARO_FST_DIR}
    INTERFACE $<TARGET_PROPERTY:juce_mods,INCLUDE_DIRECTORIES>)
set_target_properties(juce_mods PROPERTIES UNITY_BUILD OFF)
