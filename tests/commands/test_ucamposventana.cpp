#include <gtest/gtest.h>

#include <exception>
#include <span>
#include <string>

#include "errores.h"
#include "matreal.h"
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

// The message a conversion raises, as the commands would show it.
template <typename F>
std::string Mensaje(F&& leer) {
  try {
    leer();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST(AyudaCampoNoNumerico, SoloEntreLosCamposQueLeeLaOrden) {
  // The start-up texts: the central's NID is empty until the user types one.
  const TTextosVentana inicio;
  ASSERT_EQ(inicio.eNidCentral, "");
  constexpr TCampoVentana kSimulacion[] = {&TTextosVentana::eVAnemoEntrada, &TTextosVentana::eDir,
                                           &TTextosVentana::eEthaMeteo};
  constexpr TCampoVentana kSupercentral[] = {&TTextosVentana::NIDcentralesAunir,
                                             &TTextosVentana::NIDcentralAnemo};
  const struct {
    const char* nombre;
    std::string TTextosVentana::*campo;
    std::string texto;
    std::string mensaje;
    std::span<const TCampoVentana> leidos;
    std::string ayuda;
  } casos[] = {
      {"vector sin corchetes", &TTextosVentana::eEthaMeteo, "0", Mensaje([] { (void)TVectR("0"); }),
       kSimulacion, "Revise el campo «etha meteo»: '' no es un número entero válido."},
      {"velocidad vacia", &TTextosVentana::eVAnemoEntrada, "", Mensaje([] { (void)StrToReal(""); }),
       kSimulacion,
       "Revise el campo «velocidad en la estación meteorológica»: '' no es un número válido."},
      // The list is read before the station's central, which holds the same text.
      {"lista leida primero", &TTextosVentana::NIDcentralesAunir, "20;2o;28",
       Mensaje([] { (void)ParseIntList("20;2o;28", ';'); }), kSupercentral,
       "Revise el campo «centrales a unir»: '2o' no es un número entero válido."},
      {"texto de un campo que la orden no lee", &TTextosVentana::eDir, "9x",
       "'9x' is not a valid floating point value", kSupercentral, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    TTextosVentana t;
    t.*c.campo = c.texto;
    t.NIDcentralAnemo = "2o";
    EXPECT_EQ(AyudaCampoNoNumerico(c.mensaje, t, c.leidos), c.ayuda);
  }
}
