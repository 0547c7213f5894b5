# Zips the factory presets as "Presets/Factory/<name>.ptprs" (folder entries first) and
# writes a C++ source holding the archive and the USER picture as byte arrays.
# Arguments: PRESETS_DIR, STAGING_DIR, ARCHIVE, PICTURE, OUTPUT.

file(REMOVE_RECURSE "${STAGING_DIR}")
file(MAKE_DIRECTORY "${STAGING_DIR}/Presets/Factory")
file(GLOB _presets "${PRESETS_DIR}/*.ptprs")
file(COPY ${_presets} DESTINATION "${STAGING_DIR}/Presets/Factory")

# Relative paths are taken from the working folder, so the entries start at "Presets/".
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E chdir "${STAGING_DIR}"
        "${CMAKE_COMMAND}" -E tar cf "${ARCHIVE}" --format=zip --mtime=2024-01-01 Presets
    RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Could not zip the factory presets")
endif()

function(_byte_array file name out)
    file(READ "${file}" _hex HEX)
    string(LENGTH "${_hex}" _length)
    math(EXPR _size "${_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " _bytes "${_bytes}")
    set(${out} "alignas (8) const unsigned char ${name}[] = {\n    ${_bytes}\n};\nconstexpr size_t ${name}Size = ${_size};\n" PARENT_SCOPE)
endfunction()

_byte_array("${ARCHIVE}" presetArchiveBytes _archive)
_byte_array("${PICTURE}" userPictureBytes _picture)

file(WRITE "${OUTPUT}.new" "// Generated at build time from resources/; do not edit.
#include \"presets/FactoryResources.h\"

namespace
{
${_archive}
${_picture}
} // namespace

namespace FactoryResources
{
const void* presetArchiveData() noexcept { return presetArchiveBytes; }
size_t presetArchiveSize() noexcept { return presetArchiveBytesSize; }
const void* userPictureData() noexcept { return userPictureBytes; }
size_t userPictureSize() noexcept { return userPictureBytesSize; }
} // namespace FactoryResources
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
