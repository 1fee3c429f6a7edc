# Turns one SPIR-V module into GL source: cmake -DSPIRV_CROSS=... -DINPUT=x.spv -DOUTPUT=x.glsl -DFLAVOUR=330|300es -P
# GL has no separate samplers, so spirv-cross combines each texture with its sampler; the combined uniform takes the
# texture's name, which is the name the GL device binds the layout's texture element by.
if(FLAVOUR STREQUAL "300es")
  set(args --es --version 300)
else()
  set(args --no-es --version 330)
endif()
execute_process(COMMAND ${SPIRV_CROSS} ${INPUT} ${args} --no-420pack-extension
  OUTPUT_VARIABLE source RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "spirv-cross failed on ${INPUT}: ${errors}")
endif()
string(REGEX REPLACE "SPIRV_Cross_Combined([A-Za-z0-9]+)Sampler" "\\1" source "${source}")
if(source MATCHES "SPIRV_Cross_Combined")
  message(FATAL_ERROR "${INPUT}: a texture is sampled through something other than 'Sampler'")
endif()
file(WRITE ${OUTPUT} "${source}")
