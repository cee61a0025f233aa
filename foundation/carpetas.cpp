/*
 * Works out the root working folder, the diagnostics folder and the per-central folders and files
 * under the root, creating folders on demand. The root and the diagnostics folder are each held in
 * a function-local optional that stays empty until a Fijar call sets it or first use reads it from
 * the environment; after that the same text is returned until it is set again. Every stored path
 * goes through Normalizar, so joins with "/" give a single separator. Central folders are created
 * one level deep, so the root must already exist, which IniciarCarpetaRaiz ensures at start-up.
 */
#include "carpetas.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "errores.h"
#include "numtext.h"

namespace fs = std::filesystem;

namespace {

// Empty until FijarCarpetaRaiz or the first CarpetaRaiz fills it; after that a change of
// VELTRA_MODELADO_RO is no longer seen.
std::optional<std::string>& Raiz() {
  static std::optional<std::string> r;
  return r;
}

std::optional<std::string>& Basura() {
  static std::optional<std::string> b;
  return b;
}

// HOME wins when set and non-empty; otherwise the password database is asked, with a 16384-byte
// buffer when sysconf gives no size. Raises when neither yields a folder.
std::string CarpetaPersonal() {
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] != '\0') return h;
  const long n = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(n > 0 ? static_cast<std::size_t>(n) : 16384);
  passwd pw{};
  passwd* res = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res != nullptr &&
      res->pw_dir != nullptr && res->pw_dir[0] != '\0') {
    return res->pw_dir;
  }
  throw ExcepcionES("No se encuentra la carpeta personal del usuario");
}

// An absolute path without a trailing '/', so later changes of the current folder do not move it
// and names join with a single separator.
std::string Normalizar(const std::string& ruta) {
  fs::path p(ruta.empty() ? std::string(1, '.') : ruta);
  // Only "~" and "~/..." expand: "~/datos" takes substr(2) = "datos"; "~" takes substr(1) = "",
  // giving the home folder with a trailing '/' that the loop below removes.
  if (ruta == "~" || ruta.rfind("~/", 0) == 0) {
    p = fs::path(CarpetaPersonal()) / fs::path(ruta.substr(std::min<std::size_t>(2, ruta.size())));
  }
  std::error_code ec;
  // When absolute() fails the path stays as it was, possibly relative.
  if (fs::path a = fs::absolute(p, ec); !ec) p = a;
  std::string r = p.lexically_normal().generic_string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

std::string DelEntorno(const char* variable, const char* defecto) {
  // An empty variable counts as unset and the default under the home folder is used.
  if (const char* v = std::getenv(variable); v != nullptr && v[0] != '\0') return Normalizar(v);
  return Normalizar(CarpetaPersonal() + "/" + defecto);
}

[[noreturn]] void ErrorCarpeta(const std::string& ruta, const std::error_code& ec) {
  throw ExcepcionES("No se puede crear la carpeta \"" + ruta + "\": " + ec.message());
}

void CrearConPadres(const std::string& ruta) {
  std::error_code ec;
  if (fs::is_directory(ruta, ec)) return;
  fs::create_directories(ruta, ec);
  // Catches a path that exists but is not a folder: the result is still reported as
  // not_a_directory.
  if (!ec && !fs::is_directory(ruta, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) ErrorCarpeta(ruta, ec);
}

// "c" plus the decimal nid: 17 gives "c17".
std::string NombreCentral(std::int32_t nid) {
  std::string r(1, 'c');
  r += IntATexto(nid);
  return r;
}

}  // namespace

std::string CarpetaRaizDelEntorno() {
  return DelEntorno("VELTRA_MODELADO_RO", "veltra/modelado_ro");
}

void FijarCarpetaRaiz(const std::string& ruta) { Raiz() = Normalizar(ruta); }

const std::string& CarpetaRaiz() {
  if (!Raiz()) Raiz() = CarpetaRaizDelEntorno();
  return *Raiz();
}

void IniciarCarpetaRaiz() { CrearConPadres(CarpetaRaiz()); }

void AsegurarCarpeta(const std::string& ruta) {
  std::error_code ec;
  if (fs::is_directory(ruta, ec)) return;
  fs::create_directory(ruta, ec);
  if (!ec && !fs::is_directory(ruta, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) ErrorCarpeta(ruta, ec);
}

std::string CarpetaCentral(std::int32_t nid) {
  // Tested on every call: a folder removed meanwhile comes back.
  std::string ruta = RutaCarpetaCentral(nid);
  AsegurarCarpeta(ruta);
  return ruta;
}

std::string RutaCarpetaCentral(std::int32_t nid) {
  return CarpetaRaiz() + "/" + NombreCentral(nid);
}

std::string ArchivoEnCarpeta(const std::string& carpeta, std::int32_t nid,
                             const std::string& sufijo) {
  std::string r = carpeta;
  // Adds '/' only when missing, so "a" and "a/" both give "a/c17_x" for nid 17 and suffix "_x".
  if (r.empty() || r.back() != '/') r += '/';
  return r + NombreCentral(nid) + sufijo;
}

std::string ArchivoCentral(std::int32_t nid, const std::string& sufijo) {
  return ArchivoEnCarpeta(CarpetaCentral(nid), nid, sufijo);
}

std::string ArchivoEnCarpetaCentral(std::int32_t nid, const std::string& nombre) {
  return CarpetaCentral(nid) + "/" + nombre;
}

std::string ArchivoModeloTeorico(std::int32_t nid) { return ArchivoCentral(nid, "_parque_mt.pmt"); }
std::string ArchivoModeloCombinado(std::int32_t nid) { return ArchivoCentral(nid, ".pmc"); }
std::string ArchivoCalibrador(std::int32_t nid) { return ArchivoCentral(nid, "_calibrador.clp"); }

std::string CarpetaBasuraDelEntorno() { return DelEntorno("VELTRA_BASURA", "veltra/basura"); }

void FijarCarpetaBasura(const std::string& ruta) { Basura() = Normalizar(ruta); }

// Unlike RutaCarpetaBasura, creates the folder and its parents on every call.
std::string CarpetaBasura() {
  if (!Basura()) Basura() = CarpetaBasuraDelEntorno();
  CrearConPadres(*Basura());
  return *Basura();
}

std::string RutaCarpetaBasura() {
  if (!Basura()) Basura() = CarpetaBasuraDelEntorno();
  return *Basura();
}

std::string ArchivoBasura(const std::string& nombre) { return CarpetaBasura() + "/" + nombre; }

// "a/b\\c" gives "a_b_c"; dots are kept, so "." and ".." pass through unchanged.
std::string ComponenteNombreArchivo(const std::string& texto) {
  std::string r = texto;
  for (char& c : r) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  return r;
}
