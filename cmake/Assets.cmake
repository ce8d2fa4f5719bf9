# Data the window shows, made by this project and regenerated only when its sources
# change: every assets/images/*.svg is rendered to images/*.png (at the size written
# in the SVG), every assets/sounds/*.recipe is built into sounds/*.ogg by
# scripts/make-sound.sh, and the two fonts are copied from Debian's font packages.
# All of it lands in the build folder, which is the program's working folder.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(SOX sox REQUIRED)
find_program(OGGENC oggenc REQUIRED)
find_program(ESPEAK_NG espeak-ng REQUIRED)
find_program(BASH bash REQUIRED)
# fonts-tlwg-purisa-ttf and fonts-dseg (scripts/setup.sh installs both).
find_file(ONDREL_FONT_PURISA Purisa.ttf PATHS /usr/share/fonts/truetype/tlwg NO_DEFAULT_PATH REQUIRED)
find_file(ONDREL_FONT_DIGITAL DSEG7Classic-Bold.ttf PATHS /usr/share/fonts/truetype/dseg NO_DEFAULT_PATH REQUIRED)

set(ONDREL_ASSET_FILES)

# Fonts: copied under the names the screen opens.
foreach(pair "${ONDREL_FONT_PURISA}|Purisa.ttf" "${ONDREL_FONT_DIGITAL}|Digital.ttf")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  set(output ${CMAKE_BINARY_DIR}/fonts/${name})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fonts
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
    DEPENDS ${source}
    COMMENT "Font ${name}"
    VERBATIM)
  list(APPEND ONDREL_ASSET_FILES ${output})
endforeach()

# Pictures.
file(GLOB ONDREL_SVG_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/images/*.svg)
foreach(svg IN LISTS ONDREL_SVG_FILES)
  get_filename_component(name ${svg} NAME_WE)
  set(output ${CMAKE_BINARY_DIR}/images/${name}.png)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/images
    COMMAND ${RSVG_CONVERT} --format=png -o ${output} ${svg}
    DEPENDS ${svg}
    COMMENT "Picture ${name}.png"
    VERBATIM)
  list(APPEND ONDREL_ASSET_FILES ${output})
endforeach()

# Sounds: one recipe each, all built by the same script.
set(ONDREL_SOUND_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/make-sound.sh)
file(GLOB ONDREL_SOUND_RECIPES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/sounds/*.recipe)
foreach(recipe IN LISTS ONDREL_SOUND_RECIPES)
  get_filename_component(name ${recipe} NAME_WE)
  set(output ${CMAKE_BINARY_DIR}/sounds/${name}.ogg)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${BASH} ${ONDREL_SOUND_SCRIPT} ${recipe} ${output}
    DEPENDS ${recipe} ${ONDREL_SOUND_SCRIPT}
    COMMENT "Sound ${name}.ogg"
    VERBATIM)
  list(APPEND ONDREL_ASSET_FILES ${output})
endforeach()

add_custom_target(ondrel_assets ALL DEPENDS ${ONDREL_ASSET_FILES})

# The program and the tests and benchmarks of the window layers read these files
# from the build folder, so building any of them alone also makes the data. Those
# targets are defined after this file is read, hence the deferred call.
function(_ondrel_assets_for_ui_targets)
  set(targets)
  if(TARGET ondrel)
    list(APPEND targets ondrel)
  endif()
  get_property(subdirs DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(dir IN LISTS subdirs)
    get_property(dir_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS dir_targets)
      if(t MATCHES "^(screen|input|app|tools)_")
        list(APPEND targets ${t})
      endif()
    endforeach()
  endforeach()
  foreach(t IN LISTS targets)
    add_dependencies(${t} ondrel_assets)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _ondrel_assets_for_ui_targets)
