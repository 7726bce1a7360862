# kelvora_gzip_file(SOURCE OUTPUT): a build rule that writes OUTPUT as SOURCE
# compressed with gzip -9n, without a name or time stamp in the header, as
# Debian's policy asks for manual pages and changelogs, so that the package is
# the same byte for byte whenever it is built.
find_program(KELVORA_GZIP gzip REQUIRED)

function(kelvora_gzip_file source output)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${KELVORA_GZIP} ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
endfunction()
