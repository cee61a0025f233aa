#include "ucamposventana.h"

#include <string_view>

namespace {

struct TCampoConNombre {
  TCampoVentana campo;
  const char* nombre;
};

// The fields a command reads numbers from, by the names the user sees beside them.
constexpr TCampoConNombre kCampos[] = {
    {&TTextosVentana::eDir, "dirección del viento"},
    {&TTextosVentana::eVAnemoEntrada, "velocidad en la estación meteorológica"},
    {&TTextosVentana::eAlfaTerreno, "alfa terreno"},
    {&TTextosVentana::eGamma_Atmosfera, "gamma atmósfera"},
    {&TTextosVentana::efpv3pe, "fpv3pe"},
    {&TTextosVentana::eFactorPerdidasParque, "factor de pérdidas del parque"},
    {&TTextosVentana::eLimiteDePotencia, "límite de potencia"},
    {&TTextosVentana::eEthaMeteo, "etha meteo"},
    {&TTextosVentana::vientoparapot, "potencia para el viento libre"},
    {&TTextosVentana::eEthaMolino, "etha del molino"},
    {&TTextosVentana::eNidCentral, "NID de la central"},
    {&TTextosVentana::PorcentajeAjusteCurvaSinf, "porcentaje inferior del ajuste de las curvas S"},
    {&TTextosVentana::PorcentajeAjusteCurvaSsup, "porcentaje superior del ajuste de las curvas S"},
    {&TTextosVentana::NIDcentralesAunir, "centrales a unir"},
    {&TTextosVentana::NIDcentralAnemo, "central del anemómetro"},
    {&TTextosVentana::NIDsupercentralBorrar, "supercentral a borrar"},
};

const char* NombreDe(TCampoVentana campo) {
  for (const TCampoConNombre& c : kCampos) {
    if (c.campo == campo) return c.nombre;
  }
  return nullptr;
}

// A vector's text fails on a missing part too, which shows as an empty text.
bool EsVector(TCampoVentana campo) { return campo == &TTextosVentana::eEthaMeteo; }

// The text that failed, and whether an integer was due; false for any other message.
bool TextoQueFallo(const std::string& mensaje, std::string& token, bool& entero) {
  // The two forms: a number that is not an expression, and the platform's conversion error.
  static constexpr std::string_view kExpresion = "Error: no se puede evaluar \"";
  static constexpr std::string_view kFinExpresion = "\" a un número real";
  static constexpr std::string_view kReal = "' is not a valid floating point value";
  static constexpr std::string_view kEntero = "' is not a valid integer value";
  entero = false;
  if (mensaje.starts_with(kExpresion) && mensaje.ends_with(kFinExpresion)) {
    token = mensaje.substr(kExpresion.size(),
                           mensaje.size() - kExpresion.size() - kFinExpresion.size());
  } else if (mensaje.starts_with('\'') && mensaje.ends_with(kReal)) {
    token = mensaje.substr(1, mensaje.size() - 1 - kReal.size());
  } else if (mensaje.starts_with('\'') && mensaje.ends_with(kEntero)) {
    token = mensaje.substr(1, mensaje.size() - 1 - kEntero.size());
    entero = true;
  } else {
    return false;
  }
  return true;
}

std::string Ayuda(const char* nombre, const std::string& token, bool entero) {
  return std::string("Revise el campo «") + nombre + "»: '" + token + "' no es un número " +
         (entero ? "entero válido" : "válido") + ".";
}

}  // namespace

std::string AyudaCampoNoNumerico(const std::string& mensaje, const TTextosVentana& textos) {
  std::string token;
  bool entero = false;
  if (!TextoQueFallo(mensaje, token, entero)) return {};
  // The field that is that text, else the first that holds it (a list or a vector fails on one
  // of its parts).
  const char* nombre = nullptr;
  for (const TCampoConNombre& c : kCampos) {
    if (textos.*c.campo == token) {
      nombre = c.nombre;
      break;
    }
  }
  for (const TCampoConNombre& c : kCampos) {
    if (nombre != nullptr || token.empty()) break;
    if ((textos.*c.campo).find(token) != std::string::npos) nombre = c.nombre;
  }
  if (nombre == nullptr) return {};
  return Ayuda(nombre, token, entero);
}

std::string AyudaCampoNoNumerico(const std::string& mensaje, const TTextosVentana& textos,
                                 std::span<const TCampoVentana> leidos) {
  std::string token;
  bool entero = false;
  if (!TextoQueFallo(mensaje, token, entero)) return {};
  for (const TCampoVentana campo : leidos) {
    const std::string& texto = textos.*campo;
    const bool puede = texto == token ||
                       (!token.empty() && texto.find(token) != std::string::npos) ||
                       (token.empty() && EsVector(campo));
    if (!puede) continue;
    const char* nombre = NombreDe(campo);
    return nombre != nullptr ? Ayuda(nombre, token, entero) : std::string();
  }
  return {};
}
