#include "useriestemporales.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <string_view>
#include <utility>

#include "errores.h"
#include "fechas.h"
#include "formatos.h"
#include "lectorbloques.h"
#include "numtext.h"
#include "utokens.h"

namespace {

// The next line of a series file; a missing one is a read failure, blamed on the line that is
// missing.
std::string SiguienteLinea(TLectorBloques& lector) {
  std::string linea;
  if (!lector.LeerLinea(linea)) throw Excepcion("el archivo termina antes de esta línea");
  return linea;
}

// The message keeps its fixed start and adds the file and the reason.
std::string MensajeLinea(std::int32_t n, const std::string& archivo, const std::string& motivo) {
  std::string m = "Error leyendo línea: " + IntATexto(n);
  if (!archivo.empty()) m += " del archivo " + archivo;
  return m + ": " + motivo;
}

// A count of the header (series or samples): never negative.
std::int32_t Cuenta(std::string& linea) {
  const std::int32_t n = NextTokenInt(linea);
  if (n < 0) throw Excepcion("cuenta negativa");
  return n;
}

// The leading number and `n` values of one sample, all on its own line; the rest is skipped.
void LeerMuestra(std::string_view linea, std::vector<std::vector<NReal>>& columnas) {
  std::size_t p = 0;
  const std::size_t n = columnas.size();
  for (std::size_t j = 0; j <= n; ++j) {
    while (p < linea.size() && EsBlanco(linea[p])) ++p;
    if (p == linea.size()) {
      throw Excepcion("faltan valores: se esperaban " + IntATexto(static_cast<std::int64_t>(n)) +
                      " series tras la primera columna");
    }
    std::size_t q = p;
    while (q < linea.size() && !EsBlanco(linea[q])) ++q;
    NReal x = 0;
    if (!TextoARealArchivo(linea.substr(p, q - p), x)) {
      throw Excepcion("valor no válido en la columna " +
                      IntATexto(static_cast<std::int64_t>(j + 1)) + ": '" +
                      std::string(linea.substr(p, std::min<std::size_t>(q - p, 40))) + "'");
    }
    if (j > 0) columnas[j - 1].push_back(x);
    p = q;
  }
}

bool EnBlanco(std::string_view linea) {
  for (const char c : linea) {
    if (!EsBlanco(c)) return false;
  }
  return true;
}

}  // namespace

TSeriesDeDatos::TSeriesDeDatos(const std::string& archivo) : Archivo(archivo) {
  std::ifstream entrada(archivo, std::ios::binary);
  if (!entrada.is_open()) throw ExcepcionES("No puedo abrir el archivo: " + archivo);
  Leer(entrada);
}

TSeriesDeDatos::TSeriesDeDatos(std::istream& entrada, const std::string& archivo)
    : Archivo(archivo) {
  Leer(entrada);
}

std::unique_ptr<TSeriesDeDatos> TSeriesDeDatos::CrearDesdeArchivo(const std::string& archivo) {
  return std::make_unique<TSeriesDeDatos>(archivo);
}

TFechaHora TSeriesDeDatos::FechaDeMuestra(int k) const {
  return FechaInicio + (k - 1) * PeriodoDias;
}

void TSeriesDeDatos::Leer(std::istream& entrada) {
  TLectorBloques lector = TLectorBloques::SinPosicion(entrada);
  TFormatosNeutros neutros;
  try {
    // 3. optional version line.
    std::string linea = SiguienteLinea(lector);
    VersionFormato = 0;
    if (linea.find("VERSION_FORMATO_SERIES") != std::string::npos) {
      NextToken(linea);
      VersionFormato = NextTokenInt(linea);
      if (VersionFormato > 0) linea = SiguienteLinea(lector);
    }
    // 4. counts, start, period and cycle.
    NSeries = Cuenta(linea);
    linea = SiguienteLinea(lector);
    Anio = NextTokenInt(linea);
    Mes = NextTokenInt(linea);
    Dia = NextTokenInt(linea);
    Hora = NextTokenInt(linea);
    Minuto = NextTokenInt(linea);
    Segundo = NextTokenInt(linea);
    // Checked here, so the error names the start line rather than the end of the file.
    if (!FechaValida(Anio, Mes, Dia) || Hora < 0 || Hora > 23 || Minuto < 0 || Minuto > 59 ||
        Segundo < 0 || Segundo > 59) {
      throw Excepcion("fecha u hora de inicio no válida: " + IntATexto(Anio) + " " +
                      IntATexto(Mes) + " " + IntATexto(Dia) + " " + IntATexto(Hora) + " " +
                      IntATexto(Minuto) + " " + IntATexto(Segundo));
    }
    linea = SiguienteLinea(lector);
    PeriodoHoras = NextTokenReal(linea);
    linea = SiguienteLinea(lector);
    NPuntos = Cuenta(linea);
    linea = SiguienteLinea(lector);
    PuntosPorCiclo = NextTokenReal(linea);

    // 5. marks: character j of the raw line marks series j ("x" is false). Nothing is sized from
    // the announced count before a line long enough to hold it has been read.
    const std::size_t ns = static_cast<std::size_t>(NSeries);
    std::string marcas;
    if (VersionFormato > 0) {
      marcas = SiguienteLinea(lector);
      if (marcas.size() < ns) throw Excepcion("línea de marcas corta");
    }

    // 6. names; a missing name is an error rather than an endless run of empty ones.
    linea = SiguienteLinea(lector);
    Nombres.clear();
    for (std::int32_t j = 0; j < NSeries; ++j) {
      std::string nombre = NextToken(linea);
      if (nombre.empty()) throw Excepcion("faltan nombres");
      Nombres.push_back(std::move(nombre));
    }
    Marcas.assign(ns, false);
    if (VersionFormato > 0) {
      for (std::size_t j = 0; j < ns; ++j) Marcas[j] = marcas[j] != 'x';
    }

    // 7.-8. samples. The announced count is not trusted for allocation: a bogus count ends at the
    // end of the file with the line error. Blank lines before a sample are passed over.
    std::vector<std::vector<NReal>> columnas(static_cast<std::size_t>(NSeries));
    for (std::int32_t k = 1; k <= NPuntos; ++k) {
      linea = SiguienteLinea(lector);
      while (EnBlanco(linea)) linea = SiguienteLinea(lector);
      LeerMuestra(linea, columnas);
    }
    Series.clear();
    Series.reserve(columnas.size());
    for (const std::vector<NReal>& c : columnas) Series.emplace_back(c);

    // 10. first instant and period in days.
    FechaInicio = CodificarFecha(Anio, Mes, Dia) + CodificarHora(Hora, Minuto, Segundo, 0);
    PeriodoDias = PeriodoHoras / 24;
  } catch (const std::exception& e) {
    throw Excepcion(MensajeLinea(lector.linea(), Archivo, e.what()));
  }
}
