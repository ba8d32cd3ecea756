# Draws the icons: the calendar page of src/hosts/icon.h at each size, and the
# scalable one.
# cmake -DMAKEICON=... -DOUT=DIR -DSIZES=16,22,... -P icons.cmake

string(REPLACE "," ";" SIZES "${SIZES}")
foreach(size ${SIZES})
  file(MAKE_DIRECTORY ${OUT}/${size}x${size}/apps)
  execute_process(COMMAND ${MAKEICON} ${size} ${OUT}/${size}x${size}/apps/dayvane.png
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "makeicon failed for ${size} x ${size}")
  endif()
endforeach()
file(MAKE_DIRECTORY ${OUT}/scalable/apps)
execute_process(COMMAND ${MAKEICON} --svg ${OUT}/scalable/apps/dayvane.svg RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "makeicon failed for the scalable icon")
endif()
