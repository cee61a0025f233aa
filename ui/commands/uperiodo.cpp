/*
 * Turns typed dates into day numbers. LeerFecha splits the text and checks it, and the other
 * functions are built on it, so each of them raises the same ExcepcionConversion for a date that
 * does not read.
 */
#include "uperiodo.h"

#include <cstdint>
#include <vector>

#include "errores.h"
#include "numtext.h"

TFechaHora LeerFecha(const std::string& texto) {
  std::vector<std::string> partes(1);
  for (const char ch : texto) {
    if (ch == '/' || ch == '-' || ch == '.') {
      partes.emplace_back();
    } else {
      partes.back() += ch;
    }
  }
  std::int32_t a = 0, b = 0, c = 0;
  const bool ok = partes.size() == 3 && TextoAEnteroOk(partes[0], a) &&
                  TextoAEnteroOk(partes[1], b) && TextoAEnteroOk(partes[2], c);
  // A first part of four characters means year-month-day: "2015-10-28" gives year 2015 and day 28,
  // while "28/10/2015" takes its day from the first part and its year from the third.
  const bool iso = ok && partes[0].size() == 4;
  const int anio = iso ? a : c, mes = b, dia = iso ? c : a;
  if (!ok || !FechaValida(anio, mes, dia)) {
    throw ExcepcionConversion("'" + texto + "' no es una fecha válida");
  }
  return CodificarFecha(anio, mes, dia);
}

bool PeriodoAlReves(const std::string& desde, const std::string& hasta) {
  return LeerFecha(hasta) < LeerFecha(desde);
}

TFechaDada LeerFechaDada(const std::string& texto) { return {LeerFecha(texto), texto}; }

TPeriodoDias LeerPeriodoDias(const std::string& desde, const std::string& hasta) {
  return {LeerFechaDada(desde), LeerFechaDada(hasta)};
}
