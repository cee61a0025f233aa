/*
 * Reads the window's edit texts as reals, integers, vectors, integer lists and dates, and turns
 * any parse failure into one message naming the field. Each reader calls its parser; on failure
 * NoSeLee looks the member pointer up in kCampos for the user's name and page and throws
 * ExcepcionConversion quoting the offending text.
 */
#include "ucamposventana.h"

#include "errores.h"
#include "numtext.h"
#include "utokens.h"

namespace {

struct TCampoConNombre {
  TCampoVentana campo;
  const char* nombre;
  // The page the user types it on: the simplified page for the simulation's inputs, whose twins
  // on the detailed page are kept in step with it.
  const char* pagina;
};

// A field a command reads needs a row here, or its failure reports only the generic fault.
constexpr TCampoConNombre kCampos[] = {
    {&TTextosVentana::eDir, "dirección del viento", "TabSheet5"},
    {&TTextosVentana::eVAnemoEntrada, "velocidad en la estación meteorológica", "TabSheet5"},
    {&TTextosVentana::eAlfaTerreno, "alfa terreno", "TabSheet5"},
    {&TTextosVentana::eGamma_Atmosfera, "gamma atmósfera", "TabSheet5"},
    {&TTextosVentana::efpv3pe, "fpv3pe", "TabSheet5"},
    {&TTextosVentana::eFactorPerdidasParque, "factor de pérdidas del parque", "TabSheet5"},
    {&TTextosVentana::eLimiteDePotencia, "límite de potencia", "TabSheet5"},
    {&TTextosVentana::eEthaMeteo, "etha meteo", "TabSheet5"},
    {&TTextosVentana::vientoparapot, "potencia para el viento libre", "TabSheet2"},
    {&TTextosVentana::eEthaMolino, "etha del molino", "TabSheet2"},
    {&TTextosVentana::eNidCentral, "NID de la central", "TabSheet3"},
    {&TTextosVentana::PorcentajeAjusteCurvaSinf, "porcentaje inferior del ajuste de las curvas S",
     "TabSheet3"},
    {&TTextosVentana::PorcentajeAjusteCurvaSsup, "porcentaje superior del ajuste de las curvas S",
     "TabSheet3"},
    {&TTextosVentana::NIDcentralesAunir, "centrales a unir", "TabSheet3"},
    {&TTextosVentana::NIDcentralAnemo, "central del anemómetro", "TabSheet3"},
    {&TTextosVentana::NIDsupercentralBorrar, "supercentral a borrar", "TabSheet3"},
    {&TTextosVentana::FechaDesde, "Desde", "TabSheet3"},
    {&TTextosVentana::FechaHasta, "Hasta", "TabSheet3"},
};

[[noreturn]] void NoSeLee(const TTextosVentana& textos, TCampoVentana campo, const char* que) {
  const TCampoConNombre* c = nullptr;
  // A linear scan in which, should a field appear twice, the last row wins.
  for (const TCampoConNombre& k : kCampos) {
    if (k.campo == campo) c = &k;
  }
  // Every field a command reads is in the table; one missing is a fault of this file.
  if (c == nullptr) throw Excepcion("campo de la ventana sin nombre");
  // The raw text is quoted as typed, so an empty edit shows as ''.
  throw ExcepcionConversion(std::string("Revise el campo «") + c->nombre + "» de la página " +
                            c->pagina + ": '" + textos.*campo + "' no es " + que + ".");
}

}  // namespace

NReal LeerCampoReal(const TTextosVentana& textos, TCampoVentana campo) {
  try {
    return StrToReal(textos.*campo);
  } catch (const Excepcion&) {
    // NoSeLee never returns, so no value is needed after it.
    NoSeLee(textos, campo, "un número válido");
  }
}

std::int32_t LeerCampoEntero(const TTextosVentana& textos, TCampoVentana campo) {
  std::int32_t n = 0;
  // TextoAEnteroOk reports failure by its result rather than by throwing, so no try block is
  // needed here.
  if (!TextoAEnteroOk(textos.*campo, n)) NoSeLee(textos, campo, "un número entero válido");
  return n;
}

TVectR LeerCampoVector(const TTextosVentana& textos, TCampoVentana campo) {
  try {
    return TVectR(textos.*campo);
  } catch (const Excepcion&) {
    NoSeLee(textos, campo, "un vector válido, '[ n| c1; c2; ...]'");
  }
}

TDAofNInt LeerCampoLista(const TTextosVentana& textos, TCampoVentana campo) {
  try {
    return ParseIntList(textos.*campo, ';');
  } catch (const Excepcion&) {
    NoSeLee(textos, campo, "una lista de números enteros separados por ';'");
  }
}

TFechaDada LeerCampoFecha(const TTextosVentana& textos, TCampoVentana campo) {
  try {
    return LeerFechaDada(textos.*campo);
  } catch (const Excepcion&) {
    NoSeLee(textos, campo, "una fecha válida (DD/MM/AAAA o AAAA-MM-DD)");
  }
}
