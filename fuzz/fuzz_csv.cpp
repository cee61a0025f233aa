// The CSV reader and the SCADA import must either read a text or fail with a message naming the
// file and line: never crash, never read past the text, never allocate from what a stamp claims.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "errores.h"
#include "formatos.h"
#include "uimportar_scada.h"
#include "ulectorcsv.h"

namespace {

const std::string& Carpeta() {
  static const std::string c = [] {
    const auto p =
        std::filesystem::temp_directory_path() / ("veltra_fuzz_csv_" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  if (n == 0) return 0;
  // The first byte picks the options, the rest is the file.
  const std::uint8_t modo = datos[0];
  const std::string texto(reinterpret_cast<const char*>(datos + 1), n - 1);
  TOpcionesCSV csv;
  if ((modo & 3) == 1) csv.delimitador = ';';
  if ((modo & 3) == 2) csv.decimal = ',';
  if ((modo & 3) == 3) csv.cabecera = false;
  try {
    TLectorCSV l(texto, "fuzz.csv", csv);
    TFilaCSV f;
    while (l.Siguiente(f)) {
      for (std::size_t c = 0; c < f.campos.size(); ++c) {
        const std::string_view s = f.campos[c];
        if (s.data() == nullptr && !s.empty()) std::abort();
        try {
          (void)l.Real(f, static_cast<int>(c));
        } catch (const Excepcion&) {
        }
        (void)LeerSegundos(s, TFormatoFecha::Auto);
        (void)LeerSegundos(s, TFormatoFecha::DiaMesAnio);
      }
    }
  } catch (const Excepcion&) {
  }
  // The whole import over the same text, without and with stamps.
  TOpcionesScada o;
  o.csv = csv;
  o.archivos = {Carpeta() + "/scada.csv"};
  o.salida = Carpeta() + "/scada.sas";
  o.potencia_nominal_mw = 2;
  if (modo & 4) o.inicio = 40000.0;
  if (modo & 8) o.unidad = TUnidadPotencia::kW;
  std::ofstream(o.archivos[0], std::ios::binary) << texto;
  try {
    TResumenScada r;
    const TSeriesSas s = LeerScada(o, r);
    for (const auto& v : s.series) {
      if (static_cast<int>(v.size()) != r.n_muestras) std::abort();
    }
  } catch (const Excepcion&) {
  }
  if (NivelFormatosNeutros() != 0) std::abort();
  return 0;
}
