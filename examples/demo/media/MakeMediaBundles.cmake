# Makes the demo's media bundles: a short music loop and two sounds generated with sox, each
# packed with upk into "audio_<name>.assetbundles" (the per-clip bundles the audio manager
# loads), and the icon bundles "<address>.assetbundles" of the pictures in icons/ (one
# texture each, as the icon manager loads them).
# cmake -DSOX=... -DUPK=... -DWORK=... -DOUT=... -P MakeMediaBundles.cmake
set(clips
  "town|town.ogg|synth 2.0 sine 220 sine 330 fade 0.05 2.0 0.05 gain -8"
  "battle|battle.ogg|synth 2.0 square 110 sine 440 fade 0.05 2.0 0.05 gain -12"
  "click|click.wav|synth 0.15 sine 880 fade 0 0.15 0.1 gain -3")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${OUT})
foreach(clip ${clips})
  string(REPLACE "|" ";" parts "${clip}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(GET parts 2 effects)
  separate_arguments(effects)
  set(dir ${WORK}/${name})
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${SOX} -n -r 48000 -c 2 ${dir}/${file} ${effects} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sox could not make ${file}")
  endif()
  file(WRITE ${dir}/bundle.json
    "{\"name\":\"audio_${name}.assetbundles\",\"assets\":[{\"name\":\"${name}\",\"type\":\"audio\",\"path\":\"${file}\"}]}\n")
  execute_process(COMMAND ${UPK} pack ${dir} ${OUT}/audio_${name}.assetbundles RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "upk could not pack audio_${name}.assetbundles")
  endif()
endforeach()

# Icon address | picture
set(icons "icon_common|gem.png" "icon_items|coin.png")
foreach(icon ${icons})
  string(REPLACE "|" ";" parts "${icon}")
  list(GET parts 0 address)
  list(GET parts 1 file)
  set(dir ${WORK}/icons/${address})
  file(MAKE_DIRECTORY ${dir})
  file(COPY ${CMAKE_CURRENT_LIST_DIR}/icons/${file} DESTINATION ${dir})
  file(WRITE ${dir}/bundle.json
    "{\"name\":\"${address}.assetbundles\",\"assets\":[{\"name\":\"${address}\",\"type\":\"texture\",\"path\":\"${file}\"}]}\n")
  execute_process(COMMAND ${UPK} pack ${dir} ${OUT}/${address}.assetbundles RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "upk could not pack ${address}.assetbundles")
  endif()
endforeach()
