# The RTF reader's fuzz target; fuzz/CMakeLists.txt includes this file after defining morvane_fuzz.
# Qt Gui is needed because the target lays the loaded document out.
morvane_fuzz(fuzz_rtf
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_rtf.cpp
            ${CMAKE_SOURCE_DIR}/src/richtext/RtfReader.cpp
    LIBS Qt6::Gui)
