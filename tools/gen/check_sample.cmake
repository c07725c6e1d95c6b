# Regenerates examples/sample.fdi with the command given in examples/README.md and compares.
# Keep the arguments here and in the README the same.
# EMULATOR runs a cross-built generator (wine for Windows); empty otherwise.
execute_process(COMMAND ${EMULATOR} ${GEN} --seed 2026 --players 300 -o ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "golvara-gen failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SAMPLE} ${OUT} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${SAMPLE} differs from what golvara-gen makes now (${OUT}); "
                      "regenerate it with the command in examples/README.md")
endif()
