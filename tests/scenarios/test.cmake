# The bundled scenarios run through the runner's own console and recorder.
target_link_libraries(test_scenarios PRIVATE orvrunner)
target_link_libraries(test_scenarios PRIVATE nlohmann_json::nlohmann_json)
