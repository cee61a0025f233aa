#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fechas.h"
#include "xmatdefs.h"

// The restriction report: one HTML page that opens without a network (the chart library, the
// styles and the data travel inside it). Everything it shows is gathered here first, so the page
// can be written from a run, from a test fixture or from a benchmark alike.

// An input of the run, identified by its SHA-256 so a reader can tell which files gave the numbers.
// The page names the file alone: where it lay on the machine that ran is no business of a reader.
struct TEntradaInforme {
  std::string descripcion;  // "Series de 10 minutos"
  std::string ruta;
  std::uintmax_t bytes = 0;
  std::string sha256;  // 64 lowercase hex digits
};

// A power series of the samples around a period, in MW; NaN where the sample gave no value.
struct TSerieInforme {
  std::string nombre;
  std::vector<NReal> valores;
};

// P10/P50/P90 of a period's energy not supplied (MWh): the truth falls below P10 one time in ten
// and below P90 nine times in ten, as in the estimation's own files.
struct TBandasInforme {
  NReal p10 = 0, p50 = 0, p90 = 0;
  // Every quantile known: a band the run could give.
  [[nodiscard]] bool Completa() const {
    return std::isfinite(p10) && std::isfinite(p50) && std::isfinite(p90);
  }
};

struct TPeriodoInforme {
  TFechaHora inicio = 0;                      // first restricted sample
  TFechaHora fin = 0;                         // first sample after the restriction
  NReal consigna_mw = 0;                      // lowest set-point while the restriction held
  NReal energia_scada = 0, energia_smec = 0;  // MWh
  // One per name in TDatosInforme::estimadores, in that order (MWh).
  std::vector<NReal> energia_estimadores;
  std::optional<TBandasInforme> bandas;

  // The samples around the period: instant of the first one and the step (days), the measured
  // power, the set-point and each estimated power (first the one whose energy is the SCADA one).
  TFechaHora muestras_inicio = 0;
  NReal muestras_dt = 0;
  std::vector<NReal> potencia_medida, consigna;
  std::vector<TSerieInforme> potencias_estimadas;
};

// Energy not supplied of one restricted sample (MWh, SCADA), for the month and hour-of-day bars.
struct TEnergiaMuestra {
  TFechaHora instante = 0;
  NReal energia = 0;
};

// Why a sample was left out of the fit; 0 is a valid one.
enum class TFiltroMuestra : std::uint8_t {
  valida = 0,
  hueco,
  coherencia,
  disponibilidad,
  consigna,
};
inline constexpr int kNumeroFiltros = 5;

// The farm's measured power curve in one direction sector against the three models' curves there.
struct TCurvaInforme {
  NReal direccion = 0;                       // centre of the sector (degrees)
  NReal sector_desde = 0, sector_hasta = 0;  // degrees, clockwise; desde > hasta wraps over north
  std::vector<NReal> velocidades;            // m/s, the abscissa of the three curves
  std::vector<NReal> teorica, empirica, combinada;  // MW
  // Samples of the sector: wind speed (m/s), power (MW) and filter.
  std::vector<NReal> muestra_velocidad, muestra_potencia;
  std::vector<TFiltroMuestra> muestra_filtro;
};

struct TMolinoInforme {
  std::int32_t numero = 0;
  NReal x = 0, y = 0;  // metres east and north of the station
};

// The wind field of one simulation on a regular grid of the map: speeds (m/s) row by row from the
// south-west corner; NaN outside the model's grid.
struct TMapaInforme {
  NReal direccion = 0, velocidad = 0;  // the simulated free wind (degrees, m/s)
  NReal x0 = 0, y0 = 0, dx = 0, dy = 0;
  std::int32_t nx = 0, ny = 0;
  std::vector<NReal> campo;
  std::vector<TMolinoInforme> molinos;
};

// What a back-test left: each period's estimate against what the farm gave, and how often the
// P10-P90 band held it.
struct TPeriodoBacktest {
  TFechaHora inicio = 0;
  NReal real = 0, estimada = 0;  // MWh
  std::optional<TBandasInforme> bandas;
};
struct TBacktestInforme {
  std::vector<TPeriodoBacktest> periodos;
};

// The estimate the farm's own back-test recommends, beside the run's figures, and the evidence
// for it: how that estimator and the binned power curve did on the synthetic periods.
struct TEstimacionInforme {
  std::string recomendado;  // the estimator's name
  // The back-test's choice when it could not run here and `recomendado` stands in for it.
  std::string recomendado_contraste;
  NReal total = 0;  // MWh, SCADA, over the periods of the run
  TBandasInforme banda_total;
  int periodos_contraste = 0;                     // synthetic periods of the back-test
  NReal error_total_pct = 0;                      // of the recommended estimator over them
  NReal mae_periodo = 0, mae_periodo_binada = 0;  // MWh
  NReal cobertura = 0;                            // share of periods inside P10..P90
};

// The one figure a reader should quote: the energy not supplied of the estimator the run delivers,
// with its band, told apart from the SCADA total the restriction computation gives.
struct TCifraACitar {
  NReal valor = 0;  // MWh
  TBandasInforme banda;
  std::string fuente;               // the estimator it comes from, in plain words
  std::vector<std::string> avisos;  // consistency flags of the run, one sentence each
  std::string diferencia;           // why it differs from the SCADA total, one sentence
};

struct TDatosInforme {
  std::string titulo = "Energía no suministrada por restricciones operativas";
  std::string parque;
  std::int32_t nid_central = 0;
  std::int32_t n_molinos = 0;
  NReal potencia_autorizada_mw = 0;
  NReal factor_smec = 0;
  TFechaHora desde = 0, hasta = 0;  // the span looked at; hasta is the first instant after it
  TFechaHora fecha_ejecucion = 0;   // when the run wrote the page (UTC); 0 when not known
  std::vector<TEntradaInforme> entradas;
  std::vector<std::string> estimadores;  // names of the estimators beside the SCADA energy
  std::vector<TPeriodoInforme> periodos;
  std::vector<TEnergiaMuestra> energia;
  std::optional<TCurvaInforme> curva;
  std::optional<TMapaInforme> mapa;
  std::optional<TBacktestInforme> backtest;
  std::optional<TEstimacionInforme> estimacion;
  std::optional<TCifraACitar> cifra;
};

// An estimator's name as the files write it ("sectores_esperada") told in plain Spanish; a name
// the report does not know is returned as it is.
std::string NombreEstimadorLegible(const std::string& codigo);

// The analysed span as the user gave it: whole days from the first to the last one included, or
// the two instants when the span does not fall on midnights.
std::string PeriodoAnalizado(TFechaHora desde, TFechaHora hasta);

// Numbers of the page, whatever the machine's locale: the shortest text that reads back to the
// same double, and the fixed form with `decimales` decimals the table shows.
std::string NumeroInforme(NReal x);
std::string NumeroFijoInforme(NReal x, int decimales);

// The entry describing a file, with its size and SHA-256 as the run's summary gives them. Raises
// ExcepcionES naming the file when it cannot be read.
TEntradaInforme EntradaDeArchivo(const std::string& descripcion, const std::string& ruta);

// Energy not supplied per calendar month ("2015-01", in order; every month from desde to hasta
// is there, with 0 when nothing was lost) and per hour of the day (0..23).
struct TEnergiaMes {
  std::string mes;
  NReal energia = 0;
};
std::vector<TEnergiaMes> EnergiaPorMes(const std::vector<TEnergiaMuestra>& energia,
                                       TFechaHora desde = 0, TFechaHora hasta = 0);
std::vector<NReal> EnergiaPorHora(const std::vector<TEnergiaMuestra>& energia);

// The number of charts the page draws and the series each one holds, in page order: what a
// browser should find once it has run the page's script.
struct TGraficoEsperado {
  std::string id;
  int series = 0;
};
std::vector<TGraficoEsperado> GraficosEsperados(const TDatosInforme& d);

// True when the chart library was found at build time and travels inside the page.
bool BibliotecaGraficosIncluida();

// The whole page, and the page written through a temporary file renamed over `archivo`. Raises
// when the chart library was not installed (see scripts/setup-deps.sh).
std::string TextoInforme(const TDatosInforme& d);
void EscribirInforme(const std::string& archivo, const TDatosInforme& d);

// The browser that prints the page (chromium on the PATH), or empty when there is none.
std::string NavegadorParaPDF();

// The page `archivo_html` printed to `archivo_pdf` by headless Chromium, with the page's print
// styles: A4, page numbers and the run's date at the foot. The PDF is written through a temporary
// file renamed over `archivo_pdf`. Raises naming the file when there is no browser, it fails or it
// leaves no PDF.
void ImprimirInformePDF(const std::string& archivo_html, const std::string& archivo_pdf);
