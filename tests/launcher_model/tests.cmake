# The job tests run their worker threads against the instrumented model.
cyc_tsan_instrument(test_launcher_model)
