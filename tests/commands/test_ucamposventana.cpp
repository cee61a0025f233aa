#include <gtest/gtest.h>

#include <string>

#include "errores.h"
#include "numtext.h"
#include "ucamposventana.h"
#include "utokens.h"

namespace {

TEST(AyudaCampoNoNumerico, NombraElCampoQueTieneElTexto) {
  TTextosVentana t;
  t.eAlfaTerreno = "0.5";
  t.eLimiteDePotencia = "2*x";
  t.NIDcentralesAunir = "20;2o;28";
  t.eNidCentral = "2o";
  std::string real, entero;
  try {
    (void)StrToReal("2*x");
  } catch (const Excepcion& e) {
    real = e.what();
  }
  try {
    (void)TextoAEntero("2o");
  } catch (const ExcepcionConversion& e) {
    entero = e.what();
  }
  const struct {
    std::string mensaje, ayuda;
  } casos[] = {
      // The text that failed is a part of the field's expression.
      {real, "Revise el campo «límite de potencia»: '2*x' no es un número válido."},
      {"'x' is not a valid floating point value",
       "Revise el campo «límite de potencia»: 'x' no es un número válido."},
      // A field that is the text itself goes before one that merely holds it.
      {entero, "Revise el campo «NID de la central»: '2o' no es un número entero válido."},
      {"'zz' is not a valid floating point value", ""},
      {"Error: no se puede evaluar \"\" a un número real", ""},
      {"No pude abrir el socket.", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensaje);
    EXPECT_EQ(AyudaCampoNoNumerico(c.mensaje, t), c.ayuda);
  }
}

}  // namespace
