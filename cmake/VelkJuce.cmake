# JUCE as Debian packages it (7.0.5), with the system codec (and curl) libraries that Debian's
# repack requires in place of the bundled ones.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELK_SYSTEM_CODECS REQUIRED IMPORTED_TARGET
    zlib libpng libjpeg ogg vorbis vorbisenc vorbisfile flac libcurl)

# One list of framework settings for every target that compiles or includes JUCE, so the
# module code and the product code agree on every class layout.
set(VELK_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

set(VELK_JUCE_MODULES
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra juce::juce_opengl
    juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
    juce::juce_audio_processors juce::juce_audio_utils juce::juce_dsp)

# Links the framework modules (compiled into the target itself) and the system codecs.
function(velk_link_juce_modules target)
    target_link_libraries(${target} PRIVATE ${VELK_JUCE_MODULES} PkgConfig::VELK_SYSTEM_CODECS)
    target_compile_definitions(${target} PUBLIC ${VELK_JUCE_DEFINITIONS})
endfunction()

# The framework compiled once for the test, benchmark and tool programs. The plug-in targets
# compile their own copy (the framework's plug-in clients need the modules inside the plug-in).
add_library(velk_juce STATIC)
velk_link_juce_modules(velk_juce)
target_link_libraries(velk_juce
    PUBLIC juce::juce_recommended_config_flags PkgConfig::VELK_SYSTEM_CODECS)
target_compile_definitions(velk_juce
    INTERFACE $<TARGET_PROPERTY:velk_juce,COMPILE_DEFINITIONS>)
target_include_directories(velk_juce SYSTEM
    INTERFACE $<TARGET_PROPERTY:velk_juce,INCLUDE_DIRECTORIES>)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(velk_juce PRIVATE -w)
endif()

set(VELK_WARNING_FLAGS -Wall -Wextra)

# A library of the product's own code: framework headers and settings, no module code. It is an
# object library, so its objects go straight into each program or plug-in that uses it, beside
# the framework code that the plug-in compiles itself (a static archive there would come before
# the framework's archive on the link line and leave framework templates unresolved). Object
# files don't travel on: every consumer names all product libraries it needs (VELK_PRODUCT_LIBRARIES).
set(VELK_PRODUCT_LIBRARIES velk_editor velk_widgets velk_processor velk_engine)

function(velk_add_product_library target)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        set(sources ${PROJECT_SOURCE_DIR}/cmake/NoSources.cpp)
    endif()
    add_library(${target} OBJECT ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_include_directories(${target} SYSTEM PRIVATE
        $<TARGET_PROPERTY:velk_juce,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:velk_juce,COMPILE_DEFINITIONS>)
    # Position-independent code would otherwise keep GCC from inlining our own functions
    # within a file (they could be interposed from outside); nothing of ours is interposed.
    target_compile_options(${target} PRIVATE ${VELK_WARNING_FLAGS}
        $<$<CONFIG:Release,RelWithDebInfo>:-O3>
        $<$<CXX_COMPILER_ID:GNU>:-fno-semantic-interposition>)
endfunction()
