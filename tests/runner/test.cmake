# The runner's recorder, visibility analysis and report, tested in-process.
target_link_libraries(test_runner PRIVATE orvrunner)
