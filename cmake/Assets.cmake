# The artwork, compiled into the resource unit TavroArt (one symbol and byte count per image, the
# name lists and the two lookups), in the form JUCE's build tools generate. tools/artgen draws it.

set(TAVRO_RESOURCES_DIR "${CMAKE_SOURCE_DIR}/resources" CACHE PATH "Folder of the artwork PNGs")

set(TAVRO_ART_FILES
    bezel.png button_down.png button_up.png glass.png knob3d.png lamp_glow.png lamp_off.png meterglow.png
    phaser_chicken.png powder.png rack_knob.png rack_plate.png recess2.png screw.png wood2.png)
list(TRANSFORM TAVRO_ART_FILES PREPEND "${TAVRO_RESOURCES_DIR}/")

juce_add_binary_data(TavroArt NAMESPACE TavroArt HEADER_NAME TavroArt.h SOURCES ${TAVRO_ART_FILES})
set_target_properties(TavroArt PROPERTIES POSITION_INDEPENDENT_CODE ON)
