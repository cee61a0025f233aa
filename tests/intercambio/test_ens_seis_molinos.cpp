// The energy not supplied of a six-turbine farm nobody here built: the Kelmarsh layout (6 x 2.05
// MW, 12.3 MW authorised) with per-turbine 10-minute SCADA made from the T1 2018 year, four
// set-point periods each turbine is clipped to its share of, imported through the SCADA import as
// one long table. The figure to quote must stay near what the clipping provably took away. Skipped
// where the real data folder is absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fechas.h"
#include "ubacktest.h"
#include "uestimacionrestricciones.h"
#include "uestimadores.h"
#include "uimportar_parque.h"
#include "uimportar_scada.h"
#include "uparques_modeloteorico.h"
#include "useriestemporales.h"

namespace {

namespace fs = std::filesystem;

// The VELTRA_DATOS_REALES environment variable, when set, overrides the default data folder, which
// is resolved relative to the source tree.
fs::path DatosReales() {
  if (const char* d = std::getenv("VELTRA_DATOS_REALES")) return d;
  return fs::path(VELTRA_DIR_FUENTES) / ".." / "shared" / "data" / "real";
}

// One row of the T1 year: the stamp as a day number with the time of day as a fraction, plus power
// in kW, speed and direction. The theoretical-power column is read but not kept.
struct TFilaT1 {
  TFechaHora t = 0;
  double kw = 0, vel = 0, dir = 0;
};

// The T1 year: "DD MM YYYY HH:MM", power kW, speed, theoretical power, direction.
std::vector<TFilaT1> LeerT1(const fs::path& archivo) {
  std::ifstream f(archivo, std::ios::binary);
  std::string linea;
  // Drops the header line before the data rows.
  std::getline(f, linea);
  std::vector<TFilaT1> filas;
  while (std::getline(f, linea)) {
    int d = 0, mes = 0, a = 0, h = 0, mi = 0;
    double kw = 0, v = 0, teo = 0, dir = 0;
    // Any line without all nine fields is skipped silently, so blank or malformed lines only
    // shorten the result.
    if (std::sscanf(linea.c_str(), "%d %d %d %d:%d,%lf,%lf,%lf,%lf", &d, &mes, &a, &h, &mi, &kw, &v,
                    &teo, &dir) != 9) {
      continue;
    }
    // Minutes past midnight over 1440 give the day fraction; 13:30 is 810/1440 = 0.5625.
    filas.push_back({CodificarFecha(a, mes, d) + (h * 60 + mi) / 1440.0, kw, v, dir});
  }
  return filas;
}

// One set-point period: its start, its length in hours and the farm-wide set-point in MW.
struct TPeriodo {
  TFechaHora inicio;
  double horas, consigna_mw;
};

class SeisMolinos : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves dir_ empty, which is why TearDown tests it before removing anything.
    if (!fs::exists(DatosReales() / "scada" / "T1_turkey_2018.csv")) {
      GTEST_SKIP() << "sin datos reales en " << DatosReales();
    }
    dir_ = fs::temp_directory_path() / ("veltra_ens_seis_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(SeisMolinos, LaCifraACitarQuedaCercaDeLoRecortado) {
  const std::vector<TFilaT1> t1 = LeerT1(DatosReales() / "scada" / "T1_turkey_2018.csv");
  ASSERT_GT(t1.size(), 50000u);
  // Per-turbine speed offsets, so turbine 1 reads 3% low and turbine 6 reads 2.5% high. Turbines 3
  // and 6 are marked to carry the previous step's values.
  const std::array<double, 6> eps{-0.03, -0.012, 0.0, 0.008, 0.017, 0.025};
  const std::array<bool, 6> retrasado{false, false, true, false, false, true};
  // The fractions of a day set the start times: Jan 13 at 12:00 for 8 h at 6 MW, Mar 10 at 00:00
  // for 5 h, Jul 2 for 3 h, and Dec 6 at 06:00 for 10 h at 5 MW.
  const std::vector<TPeriodo> periodos{
      {CodificarFecha(2018, 1, 13) + 0.5, 8, 6.0},
      {CodificarFecha(2018, 3, 10), 5, 4.5},
      {CodificarFecha(2018, 7, 2), 3, 8.0},
      {CodificarFecha(2018, 12, 6) + 0.25, 10, 5.0},
  };
  // Returns the index of the period holding t, or -1. Both bounds are shifted back by 1e-6 days,
  // so a stamp a hair below the start still counts while the stamp at the end does not. For the
  // first period, 19:50 is inside and 20:00 is outside.
  const auto periodo_de = [&](TFechaHora t) {
    for (std::size_t k = 0; k < periodos.size(); ++k) {
      if (t >= periodos[k].inicio - 1e-6 &&
          t < periodos[k].inicio + periodos[k].horas / 24 - 1e-6) {
        return static_cast<int>(k);
      }
    }
    return -1;
  };
  // One long table: every turbine's row of each step, its set-point (its share of the farm's) in
  // the periods and none elsewhere; the energy the clipping takes away, per period.
  std::vector<double> recortada(periodos.size(), 0.0);
  std::string tabla =
      "Timestamp,Turbine,Power (kW),Wind speed (m/s),Wind direction,Setpoint (kW)\n";
  // Reserves roughly 60 characters per row, six rows per step.
  tabla.reserve(t1.size() * 6 * 60);
  char buf[160];
  for (std::size_t i = 0; i < t1.size(); ++i) {
    const TFechaHoraPartes p = DecodificarFechaHora(t1[i].t);
    const int k = periodo_de(t1[i].t);
    for (int m = 0; m < 6; ++m) {
      // The i > 0 guard keeps the first step from reading before the start. A lagged turbine still
      // takes its period, and so its set-point, from the current stamp.
      const TFilaT1& x = retrasado[static_cast<std::size_t>(m)] && i > 0 ? t1[i - 1] : t1[i];
      // Scales the 3.6 MW machine to 2.05 MW and caps the result at the 2050 kW rating; 1800 kW
      // becomes 1025 kW.
      double kw = std::min(x.kw * 2.05 / 3.6, 2050.0);
      std::string consigna;
      if (k >= 0) {
        // The farm set-point is split evenly among the six turbines, in kW; 6 MW gives 1000 kW
        // each.
        const double cuota = periodos[static_cast<std::size_t>(k)].consigna_mw / 6 * 1000;
        // The excess in kW over a 10-minute step, converted to MWh; 1500 kW against a 1000 kW
        // share adds 500/6000 ≈ 0.083 MWh.
        if (kw > cuota) recortada[static_cast<std::size_t>(k)] += (kw - cuota) / 6000;
        kw = std::min(kw, cuota);
        // The set-point column is filled only inside periods and left empty elsewhere.
        std::snprintf(buf, sizeof buf, "%.3f", cuota);
        consigna = buf;
      }
      // Every turbine row carries the current stamp, so lagged turbines report the previous step's
      // values under this step's time.
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d,K%d,%.3f,%.4f,%.2f,%s\n", p.anio,
                    p.mes, p.dia, p.hora, p.minuto, m + 1, kw,
                    x.vel * (1 + eps[static_cast<std::size_t>(m)]), x.dir, consigna.c_str());
      tabla += buf;
    }
  }
  const std::string csv = (dir_ / "kelmarsh_t1.csv").string();
  std::ofstream(csv, std::ios::binary) << tabla;

  TOpcionesParque op;
  op.disposicion = (DatosReales() / "layouts" / "kelmarsh_WT_static.csv").string();
  op.curva = (DatosReales() / "turbines" / "oedb" / "power_curves.csv").string();
  op.modelo = "MM92/2050";
  op.central = 7;
  // The farm model comes from the Kelmarsh layout and the MM92/2050 curve; its authorised power
  // must be 6 × 2.05 = 12.3 MW.
  const auto modelo = ModeloTeoricoDe(LeerParque(op));
  ASSERT_NEAR(modelo->potencia_autorizada_mw, 12.3, 1e-9);

  TOpcionesScada os;
  os.archivos = {csv};
  os.potencia_nominal_mw = 2.05;
  os.potencia_autorizada_mw = 12.3;
  os.salida = (dir_ / "kelmarsh.sas").string();
  (void)ImportarScada(os);
  TSeriesDeDatos series(os.salida);
  const TMuestrasParque m = MuestrasDeSeries(*modelo, series);

  TOpcionesBacktest ob;
  // Setting VELTRA_PRUEBA_UNIFORME turns como_reales off.
  ob.como_reales = std::getenv("VELTRA_PRUEBA_UNIFORME") == nullptr;
  const TResultadoBacktest bt = EjecutarBacktest(m, ob, nullptr);
  const TEstimacionRestricciones r = EstimarRestricciones(m, {}, bt, ob);
  // The estimate must find exactly the four set-point periods, so each row of r.periodos lines up
  // with recortada by index.
  ASSERT_EQ(r.periodos.size(), periodos.size());
  // Index of the recommended estimator, used to pick its figures from every per-estimator array.
  const auto rec = static_cast<std::size_t>(r.recomendado);
  double total = 0;
  for (const double x : recortada) total += x;
  // The full trace goes to stderr and into the failure message, so the figures show even when the
  // test passes.
  std::ostringstream traza;
  traza << "recomendado " << NombreEstimador(r.recomendado) << " (contraste "
        << NombreEstimador(r.recomendado_previo) << "), avisos " << NombresAvisos(r.avisos)
        << "; total " << r.total[rec] << " (P10 " << r.banda_total.p10 << ", P90 "
        << r.banda_total.p90 << ") frente a " << total << " recortados\n";
  for (std::size_t k = 0; k < periodos.size(); ++k) {
    const TFilaEstimacion& f = r.periodos[k];
    traza << "periodo " << k << ": " << f.energia[rec] << " (P10 " << f.banda.p10 << ", P90 "
          << f.banda.p90 << ") bordes " << f.bordes.bajo << ".." << f.bordes.alto << " (antes "
          << f.bordes.antes << ", después " << f.bordes.despues << ")"
          << " retenida " << f.retenida << " frente a " << recortada[k] << " recortados; avisos "
          << NombresAvisos(f.avisos) << "\n";
  }
  traza << "backtest: " << bt.periodos.size() << " periodos\n";
  for (int e = 0; e < kNumEstimadores; ++e) {
    // Estimators not available for this data are left out of the trace.
    if (!r.disponible[static_cast<std::size_t>(e)]) continue;
    traza << "  [bt mae " << bt.metricas[static_cast<std::size_t>(e)].mae_periodo << " total% "
          << bt.metricas[static_cast<std::size_t>(e)].error_total_pct << " cob "
          << bt.metricas[static_cast<std::size_t>(e)].cobertura << "]";
    traza << "  " << NombreEstimador(e) << " " << r.total[static_cast<std::size_t>(e)] << " / "
          << r.periodos[3].energia[static_cast<std::size_t>(e)] << "\n";
  }
  SCOPED_TRACE(traza.str());
  std::cerr << traza.str();
  // Accepts within 25% of the clipped total; 10 MWh clipped allows anything from 7.5 to 12.5.
  EXPECT_NEAR(r.total[rec], total, 0.25 * total);
  // December is the fourth period, and its start must match 06:00 to within 1e-6 days.
  const TFilaEstimacion& diciembre = r.periodos[3];
  EXPECT_NEAR(diciembre.inicio, periodos[3].inicio, 1e-6);
  EXPECT_NEAR(diciembre.energia[rec], recortada[3], 0.25 * recortada[3]);
  // The P10 to P90 band of the period and of the total must each contain the energy the clipping
  // took away.
  EXPECT_LE(diciembre.banda.p10, recortada[3]);
  EXPECT_GE(diciembre.banda.p90, recortada[3]);
  EXPECT_LE(r.banda_total.p10, total);
  EXPECT_GE(r.banda_total.p90, total);
}

}  // namespace
