/*
 * Builds a run's summary as JSON text and describes each input file by its size and SHA-256.
 * DescribirEntrada streams the file through an OpenSSL digest in 64 KiB chunks, counting bytes as
 * it goes. ResumenJSON writes keys in insertion order, walks the periods once to both emit them
 * and sum their energies, and turns every non-finite figure into null.
 */
#include "uresumen_json.h"

#include <openssl/evp.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "errores.h"
#include "uinstantes.h"

namespace {

// A number, or null where there is none.
nlohmann::json Numero(NReal x) {
  // A period with no samples under a set-point carries non-finite figures; they come out as null
  // rather than as a number.
  return std::isfinite(x) ? nlohmann::json(x) : nlohmann::json(nullptr);
}

}  // namespace

TEntradaUsada DescribirEntrada(const std::string& papel, const std::string& archivo) {
  std::ifstream f(archivo, std::ios::binary);
  if (!f) throw ExcepcionES("No se pudo abrir " + archivo);
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    throw Excepcion("No se pudo calcular el SHA-256 de " + archivo);
  }
  TEntradaUsada e{papel, archivo, 0, {}};
  char b[1 << 16];
  // A short final chunk makes read() fail, but gcount() still holds its bytes, so the loop takes
  // them before stopping. A 70000-byte file is read as 65536 bytes, then 4464.
  while (f.read(b, sizeof b) || f.gcount() > 0) {
    const auto n = static_cast<std::size_t>(f.gcount());
    EVP_DigestUpdate(ctx.get(), b, n);
    e.bytes += n;
  }
  if (f.bad()) throw ExcepcionES("Error leyendo " + archivo);
  unsigned char h[EVP_MAX_MD_SIZE];
  unsigned int largo = 0;
  EVP_DigestFinal_ex(ctx.get(), h, &largo);
  static const char kHex[] = "0123456789abcdef";
  // Each digest byte becomes two lowercase hex digits, high nibble first, so SHA-256's 32 bytes
  // give 64 characters.
  for (unsigned int i = 0; i < largo; ++i) {
    e.sha256 += kHex[h[i] >> 4];
    e.sha256 += kHex[h[i] & 15];
  }
  return e;
}

std::string ResumenJSON(const TResumenEjecucion& r) {
  nlohmann::ordered_json j;
  j["programa"] = r.programa;
  j["comando"] = r.comando;
  j["central"] = r.central;
  j["desde"] = InstanteISO(r.desde);
  j["hasta"] = InstanteISO(r.hasta);
  j["factor_smec_scada"] = Numero(r.factor_smec);
  NReal scada = 0, smec = 0;
  nlohmann::ordered_json periodos = nlohmann::ordered_json::array();
  for (const TPeriodoResumen& p : r.periodos) {
    nlohmann::ordered_json x;
    x["inicio"] = InstanteISO(p.inicio);
    x["fin"] = InstanteISO(p.fin);
    x["consigna_minima_mw"] = Numero(p.consigna_minima);
    x["consigna_media_mw"] = Numero(p.consigna_media);
    x["energia_no_suministrada_scada_mwh"] = Numero(p.energia_scada);
    x["energia_no_suministrada_smec_mwh"] = Numero(p.energia_smec);
    x["tabla_xlt"] = p.tabla_xlt;
    x["tabla_csv"] = p.tabla_csv;
    periodos.push_back(x);
    // A single non-finite period energy makes its running sum non-finite, so that total is written
    // as null.
    scada += p.energia_scada;
    smec += p.energia_smec;
  }
  j["periodos"] = periodos;
  j["totales"] = {{"periodos", r.periodos.size()},
                  {"energia_no_suministrada_scada_mwh", Numero(scada)},
                  {"energia_no_suministrada_smec_mwh", Numero(smec)}};
  if (!r.horaria_xlt.empty()) {
    // Written only when there is an hourly table. Its SMEC energy is derived as factor times SCADA
    // total: 0.98 × 10 MWh gives 9.8.
    j["tabla_horaria"] = {
        {"xlt", r.horaria_xlt},
        {"csv", r.horaria_csv},
        {"energia_no_suministrada_scada_mwh", Numero(r.horaria_total_scada)},
        {"energia_no_suministrada_smec_mwh", Numero(r.factor_smec * r.horaria_total_scada)}};
  }
  nlohmann::ordered_json entradas = nlohmann::ordered_json::array();
  for (const TEntradaUsada& e : r.entradas) {
    entradas.push_back(
        {{"papel", e.papel}, {"archivo", e.archivo}, {"bytes", e.bytes}, {"sha256", e.sha256}});
  }
  j["entradas"] = entradas;
  // The output is indented by two spaces and ends in a newline.
  return j.dump(2) + "\n";
}
