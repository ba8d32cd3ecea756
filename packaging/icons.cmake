# Makes the icons from the program's own drawing: the calendar page of a fixed
# day, drawn by dayvane-replay, with its month box cut out and scaled to each
# size by makeicon.
# cmake -DREPLAY=... -DMAKEICON=... -DPICTURE=KUVA.frc -DWORK=DIR -DOUT=DIR -DSIZES=16,22,... -P icons.cmake

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/data ${WORK}/shots)
file(COPY ${PICTURE} DESTINATION ${WORK}/data)
# The script runs out while the program waits for a key: status 124, as meant.
execute_process(
  COMMAND ${REPLAY} --dir ${WORK}/data --date 2026-12-20 --time 10:00
          --keys "{shot calendar}" --shots ${WORK}/shots
  RESULT_VARIABLE status)
if(NOT status EQUAL 124 OR NOT EXISTS ${WORK}/shots/calendar-page0.png)
  message(FATAL_ERROR "dayvane-replay did not draw the calendar (status ${status})")
endif()
string(REPLACE "," ";" SIZES "${SIZES}")
foreach(size ${SIZES})
  file(MAKE_DIRECTORY ${OUT}/${size}x${size}/apps)
  # The month box with its frame: 191 x 141 pixels at (23, 63), square on the
  # monitor, whose pixels were 480/350 times as tall as wide.
  execute_process(
    COMMAND ${MAKEICON} ${WORK}/shots/calendar-page0.png 23 63 191 141
            ${OUT}/${size}x${size}/apps/dayvane.png ${size}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "makeicon failed for ${size} x ${size}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
