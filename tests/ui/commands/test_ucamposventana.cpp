/*
 * Tests the readers that turn the window's text fields into values: LeerCampoReal,
 * LeerCampoEntero, LeerCampoVector and LeerCampoLista each take a TTextosVentana and a pointer to
 * one of its string members. On text that does not parse they throw Excepcion with a Spanish
 * message naming the field's label, its page and the whole text typed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "errores.h"
#include "ucamposventana.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(CamposVentana, LosNumerosBienEscritosSeLeen) {
  TTextosVentana t;
  // Real fields accept arithmetic expressions, so 2*135 reads as 270.
  t.eDir = "2*135";
  // A leading space is accepted in an integer field.
  t.eNidCentral = " 28";
  // The vector form is '[ n| c1; c2; ...]' with n the count; elemento is 1-based, so elemento(2)
  // is the second coefficient, -0.25.
  t.eEthaMeteo = "[ 2| 1.5;  -0.25]";
  // An empty item between two ';' is skipped: 20;;21 gives two values.
  t.NIDcentralesAunir = "20;;21";
  EXPECT_EQ(LeerCampoReal(t, &TTextosVentana::eDir), 270);
  EXPECT_EQ(LeerCampoEntero(t, &TTextosVentana::eNidCentral), 28);
  const TVectR e = LeerCampoVector(t, &TTextosVentana::eEthaMeteo);
  ASSERT_EQ(e.n(), 2);
  EXPECT_EQ(e.elemento(2), -0.25);
  EXPECT_EQ(LeerCampoLista(t, &TTextosVentana::NIDcentralesAunir), (TDAofNInt{20, 21}));
}

// The message names the field as the user sees it, its page and the whole text typed, whatever
// part of it failed: no English words of the conversion reach the user.
TEST(CamposVentana, UnTextoQueNoSeLeeNombraElCampoYSuPagina) {
  // Each case names a field through a member pointer, the text to put in it and a lambda calling
  // the matching reader, so one loop covers all four readers.
  const struct {
    const char* nombre;
    TCampoVentana campo;
    const char* texto;
    std::function<void(const TTextosVentana&)> leer;
    const char* mensaje;
  } casos[] = {
      {"expresion", &TTextosVentana::eAlfaTerreno, "0,5x",
       [](const TTextosVentana& t) { (void)LeerCampoReal(t, &TTextosVentana::eAlfaTerreno); },
       "Revise el campo «alfa terreno» de la página TabSheet5: '0,5x' no es un número válido."},
      {"real vacio", &TTextosVentana::vientoparapot, "",
       [](const TTextosVentana& t) { (void)LeerCampoReal(t, &TTextosVentana::vientoparapot); },
       "Revise el campo «potencia para el viento libre» de la página TabSheet2: '' no es un "
       "número válido."},
      {"entero con letra", &TTextosVentana::eNidCentral, "2o",
       [](const TTextosVentana& t) { (void)LeerCampoEntero(t, &TTextosVentana::eNidCentral); },
       "Revise el campo «NID de la central» de la página TabSheet3: '2o' no es un número entero "
       "válido."},
      {"entero con decimales", &TTextosVentana::PorcentajeAjusteCurvaSsup, "95.5",
       [](const TTextosVentana& t) {
         (void)LeerCampoEntero(t, &TTextosVentana::PorcentajeAjusteCurvaSsup);
       },
       "Revise el campo «porcentaje superior del ajuste de las curvas S» de la página TabSheet3: "
       "'95.5' no es un número entero válido."},
      // The vector fails on its missing count, an empty part the user never typed.
      {"vector sin corchetes", &TTextosVentana::eEthaMeteo, "0",
       [](const TTextosVentana& t) { (void)LeerCampoVector(t, &TTextosVentana::eEthaMeteo); },
       "Revise el campo «etha meteo» de la página TabSheet5: '0' no es un vector válido, '[ n| "
       "c1; c2; ...]'."},
      {"vector con un coeficiente malo", &TTextosVentana::eEthaMeteo, "[ 2| 1;  x]",
       [](const TTextosVentana& t) { (void)LeerCampoVector(t, &TTextosVentana::eEthaMeteo); },
       "Revise el campo «etha meteo» de la página TabSheet5: '[ 2| 1;  x]' no es un vector "
       "válido, '[ n| c1; c2; ...]'."},
      {"lista", &TTextosVentana::NIDcentralesAunir, "20;2o;28",
       [](const TTextosVentana& t) { (void)LeerCampoLista(t, &TTextosVentana::NIDcentralesAunir); },
       "Revise el campo «centrales a unir» de la página TabSheet3: '20;2o;28' no es una lista de "
       "números enteros separados por ';'."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    TTextosVentana t;
    // Writes through the member pointer into a fresh TTextosVentana, so every other field keeps
    // its default.
    t.*c.campo = c.texto;
    // StrEq demands the whole message exactly, including the quoted text as typed.
    EXPECT_THAT([&] { c.leer(t); }, ThrowsMessage<Excepcion>(StrEq(c.mensaje)));
  }
}

}  // namespace
