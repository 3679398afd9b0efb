# The JACK server fixture for the tests labelled midi.
#
# ctest starts a JACK server with its dummy driver before the first test that requires the
# fixture `jack_server` and stops it after the last one; no sound card or real-time rights are
# needed. The server's name is unique to this build folder, so parallel builds do not meet.
# Tests reach it through JACK_DEFAULT_SERVER=${MAVON_JACK_SERVER_NAME}.
#
# mavon_add_midi_test(<name> SOURCES <files...> LIBS <targets...>) builds a GoogleTest executable
# whose cases carry the label midi, require the fixture, run one at a time (they share the
# server's port list) and see JACK_DEFAULT_SERVER. Under ThreadSanitizer, what happens inside the
# JACK and RtMidi libraries is not reported (TsanSuppressions.cpp). A case that creates MIDI devices itself asks
# for the JACK backend by name: CreateMidiDeviceService("jack").

string(MD5 _mavon_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_mavon_build_hash}" 0 10 _mavon_build_hash)
set(MAVON_JACK_SERVER_NAME "mavon-test-${_mavon_build_hash}" CACHE INTERNAL
    "Name of the JACK server the midi tests start")

set(_mavon_jack_state "${CMAKE_BINARY_DIR}/jack-server")
add_test(NAME jack_server_start
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/jack-server.sh start ${MAVON_JACK_SERVER_NAME}
                 ${_mavon_jack_state})
set_tests_properties(jack_server_start PROPERTIES FIXTURES_SETUP jack_server LABELS midi
                                                  TIMEOUT 30)
add_test(NAME jack_server_stop
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/jack-server.sh stop ${MAVON_JACK_SERVER_NAME}
                 ${_mavon_jack_state})
set_tests_properties(jack_server_stop PROPERTIES FIXTURES_CLEANUP jack_server LABELS midi
                                                 TIMEOUT 40)

function(mavon_add_midi_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} mavon_test_support GTest::gtest_main
                                          mavon_warnings)
    gtest_discover_tests(${name}
        PROPERTIES LABELS midi
                   FIXTURES_REQUIRED jack_server
                   RESOURCE_LOCK jack_server
                   ENVIRONMENT "JACK_DEFAULT_SERVER=${MAVON_JACK_SERVER_NAME}"
                   TIMEOUT 60
        DISCOVERY_TIMEOUT 60)
endfunction()
