# Draws one of the store's screenshots with the game's own --screenshot, in a window on SDL's
# off-screen driver, a new game as it starts or a game played by a fixed script (SCRIPTS/SHOT.jsonl);
# run as
#   cmake -DPROGRAM=platehouse -DSHOT=name -DSCRIPTS=folder -DOUT=file.png -P Screenshot.cmake
# The run keeps its save, settings, window place and log in a scratch folder beside OUT, never in
# the builder's home. In a sanitizer build the leak check is off, as for the tests that draw: Mesa
# keeps a few hundred bytes to the end.
get_filename_component(work "${OUT}" DIRECTORY)
set(work "${work}/${SHOT}.run")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
set(env ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 HOME=${work}
  XDG_DATA_HOME=${work}/data XDG_CONFIG_HOME=${work}/config XDG_STATE_HOME=${work}/state)
set(script "${SCRIPTS}/${SHOT}.jsonl")
# Every run starts at the same moment of the same seed.
set(now 1800000000)

function(play)
  execute_process(COMMAND ${env} "${PROGRAM}" --seed 1 ${ARGN} RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SHOT}: platehouse ${ARGN} exited ${status}:\n${err}")
  endif()
endfunction()

if(SHOT STREQUAL "busy-gym")
  # A late gym: the autopilot plays forty minutes, which buys every station, the cashier and both
  # trainers; the player comes back an hour later (the staff have run the gym meanwhile, and the
  # banknotes are piled up), closes the welcome back and walks to the first machine, where customers
  # train and a trainer brings plates.
  play(--headless --save "${work}/gym.db" --autopilot --seconds 2400 --now ${now})
  math(EXPR back "${now} + 2400 + 3600")
  play(--save "${work}/gym.db" --now ${back} --seconds 4 --script "${script}" --screenshot "${OUT}")
elseif(SHOT STREQUAL "new-game")
  play(--fresh --now ${now} --seconds 5 --screenshot "${OUT}")
elseif(SHOT STREQUAL "upgrades")
  play(--fresh --now ${now} --seconds 6 --script "${script}" --screenshot "${OUT}")
else()
  message(FATAL_ERROR "no screenshot named ${SHOT}")
endif()
file(REMOVE_RECURSE "${work}")
