/*
 * Reads model-file text through LeerLinea, which alone advances the line count. Each public reader
 * wraps its parsing in EnLinea, so an error it throws is raised again by RelanzarEnLinea with the
 * file name and line in front, keeping its type. Token, Entero, Cuenta and Real each take the
 * first token of the next non-blank line.
 */
#include "lectorbloques.h"

#include "errores.h"
#include "numtext.h"

TLectorBloques::TLectorBloques(std::istream& archivo, std::string nombre_archivo)
    : archivo_(archivo), nombre_(std::move(nombre_archivo)) {}

TLectorBloques TLectorBloques::SinPosicion(std::istream& archivo) {
  TLectorBloques lector(archivo);
  lector.con_posicion_ = false;
  return lector;
}

bool TLectorBloques::LeerLinea(std::string& linea) {
  if (!std::getline(archivo_, linea)) {
    // The missing line is the one after the last line read.
    ++linea_;
    if (archivo_.bad()) throw ExcepcionES("Error de lectura del archivo");
    return false;
  }
  // The byte order mark is stripped only from the first line, while linea_ is still 0.
  if (linea_ == 0 && linea.rfind("\xEF\xBB\xBF", 0) == 0) linea.erase(0, 3);
  ++linea_;
  while (!linea.empty() && linea.back() == '\r') linea.pop_back();
  return true;
}

std::string TLectorBloques::Linea() {
  return EnLinea([&] {
    std::string linea;
    if (!LeerLinea(linea)) throw ExcepcionES("Lectura más allá del fin de archivo");
    return linea;
  });
}

std::string TLectorBloques::TokenSinEnvolver() {
  std::string linea;
  while (LeerLinea(linea)) {
    std::size_t desde = 0;
    while (desde < linea.size() && EsBlanco(linea[desde])) ++desde;
    // A line of blanks only is skipped but already counted, so an error names the line where the
    // token was found.
    if (desde == linea.size()) continue;
    std::size_t hasta = desde;
    while (hasta < linea.size() && !EsBlanco(linea[hasta])) ++hasta;
    return linea.substr(desde, hasta - desde);
  }
  throw ExcepcionES("Lectura más allá del fin de archivo");
}

std::string TLectorBloques::Token() {
  return EnLinea([&] { return TokenSinEnvolver(); });
}

std::int32_t TLectorBloques::Entero() {
  return EnLinea([&] { return TextoAEntero(TokenSinEnvolver()); });
}

std::int32_t TLectorBloques::Cuenta() {
  return EnLinea([&] {
    const std::string token = TokenSinEnvolver();
    const std::int32_t n = TextoAEntero(token);
    if (n < 0) throw ExcepcionConversion("'" + token + "' no es una cuenta de elementos válida");
    return n;
  });
}

NReal TLectorBloques::Real() {
  return EnLinea([&] { return TextoARealArchivo(TokenSinEnvolver()); });
}

TDAofNReal TLectorBloques::Valores() {
  // Valores is not wrapped in EnLinea: Cuenta and each Real already name their own lines, and
  // wrapping again would prefix the message twice.
  const std::int32_t n = Cuenta();
  TDAofNReal valores;
  for (std::int32_t k = 1; k <= n; ++k) valores.push_back(Real());
  return valores;
}

void RelanzarEnLinea(const std::string& nombre, int linea) {
  const std::string prefijo =
      (nombre.empty() ? std::string() : nombre + ", ") + "línea " + IntATexto(linea) + ": ";
  try {
    // Rethrows the error being handled to sort it by type; ExcepcionConversion and ExcepcionES are
    // tried before Excepcion so each keeps its kind.
    throw;
  } catch (const ExcepcionConversion& e) {
    throw ExcepcionConversion(prefijo + e.what());
  } catch (const ExcepcionES& e) {
    throw ExcepcionES(prefijo + e.what());
  } catch (const Excepcion& e) {
    throw Excepcion(prefijo + e.what());
  }
}

void TLectorBloques::Relanzar() const { RelanzarEnLinea(nombre_, linea_); }
