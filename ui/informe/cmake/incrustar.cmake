# Writes SALIDA, a C++ file holding the bytes of the files in BIBLIOTECA ('|'-separated, joined by
# a line break), GUION and ESTILOS as arrays, so that no string literal limit applies.
function(_arreglo nombre archivos salida)
  set(_hex "")
  foreach(_f ${archivos})
    file(READ ${_f} _h HEX)
    string(APPEND _hex "${_h}0a")
  endforeach()
  string(LENGTH "${_hex}" _n)
  math(EXPR _bytes "${_n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _c "${_hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
                       "\\1\n" _c "${_c}")
  string(CONCAT _r "extern const unsigned char ${nombre}[];\n"
         "const unsigned char ${nombre}[] = {\n${_c}0x00};\n"
         "extern const std::size_t ${nombre}Bytes;\n"
         "const std::size_t ${nombre}Bytes = ${_bytes};\n")
  set(${salida} "${_r}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" _biblioteca "${BIBLIOTECA}")
_arreglo(kBibliotecaGraficos "${_biblioteca}" _a)
_arreglo(kGuionInforme "${GUION}" _b)
_arreglo(kEstilosInforme "${ESTILOS}" _c)
list(LENGTH _biblioteca _hay)
file(WRITE ${SALIDA}.tmp "#include <cstddef>\n${_a}${_b}${_c}"
     "extern const bool kHayBibliotecaGraficos;\n"
     "const bool kHayBibliotecaGraficos = ${_hay} > 0;\n")
file(RENAME ${SALIDA}.tmp ${SALIDA})
