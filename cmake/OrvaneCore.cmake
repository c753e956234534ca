# orvane_core: the one static library that holds the processor, the DSP, the editor and
# one compiled copy of JUCE. It is also the plug-in's shared-code target, so the VST3, LV2
# and Standalone wrappers, the tests, the benchmarks and the tools all link it and JUCE
# compiles once.

set(ORVANE_LV2_URI "https://orvane.audio/plugins/orvane-v3")

juce_add_plugin(orvane_core
    PRODUCT_NAME "Orvane v3"
    PLUGIN_NAME "Orvane v3"
    DESCRIPTION "Beatbox mix and master processor"
    VERSION ${PROJECT_VERSION}
    COMPANY_NAME "Orvane"
    COMPANY_WEBSITE "https://orvane.audio"
    BUNDLE_ID "audio.orvane.orvanev3"
    PLUGIN_MANUFACTURER_CODE Orvn
    PLUGIN_CODE Ov3b
    FORMATS VST3 LV2 Standalone
    LV2URI "${ORVANE_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Dynamics Mastering)

# The built plug-ins land in <build>/plugins/{VST3,LV2,Standalone}.
set_target_properties(orvane_core PROPERTIES
    ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/plugins"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/plugins"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/plugins")

file(GLOB_RECURSE ORVANE_CORE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/../source/*.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../source/*.h")
target_sources(orvane_core PRIVATE ${ORVANE_CORE_SOURCES})
target_compile_features(orvane_core PUBLIC cxx_std_17)

target_include_directories(orvane_core PUBLIC
    "$<BUILD_INTERFACE:${CMAKE_CURRENT_LIST_DIR}/../source>")

# The JUCE modules compile here, privately; their include paths and definitions are
# re-exported below so that whatever links orvane_core sees exactly the same JUCE.
target_link_libraries(orvane_core
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_plugin_client
        juce::juce_dsp
        juce::juce_gui_extra
        juce::juce_recommended_config_flags
    PUBLIC
        PkgConfig::ORVANE_SYSTEM_LIBS)

target_compile_definitions(orvane_core PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_ZLIB_CODE=0
    # Lets the test suite load the built VST3 through the framework's own host.
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LADSPA=0
    JucePlugin_LV2URI="${ORVANE_LV2_URI}")

target_compile_definitions(orvane_core INTERFACE
    $<FILTER:$<TARGET_GENEX_EVAL:orvane_core,$<TARGET_PROPERTY:orvane_core,COMPILE_DEFINITIONS>>,EXCLUDE,JucePlugin_Build_|JUCE_SHARED_CODE>)
target_include_directories(orvane_core SYSTEM INTERFACE
    $<TARGET_GENEX_EVAL:orvane_core,$<TARGET_PROPERTY:orvane_core,INCLUDE_DIRECTORIES>>)

# Our own code builds without warnings at the framework's recommended level; JUCE's own
# sources are compiled by the same target but are not ours to fix, so the warning flags
# apply to our files only.
get_target_property(_orvane_juce_warning_flags juce::juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
set_source_files_properties(${ORVANE_CORE_SOURCES} PROPERTIES
    COMPILE_OPTIONS "${_orvane_juce_warning_flags};${ORVANE_FUZZ_COMPILE_OPTIONS}")
