# The protocol's checks are tested on their own too, compiled into this program.
find_package(Threads REQUIRED)
target_sources(test_live PRIVATE ${CMAKE_SOURCE_DIR}/apps/orvenet-sim/live/protocol.cpp)
target_link_libraries(test_live PRIVATE orvanalysis nlohmann_json::nlohmann_json Boost::headers Threads::Threads)
