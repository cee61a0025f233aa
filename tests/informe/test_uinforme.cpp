#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "errores.h"
#include "navegador_prueba.h"
#include "uinforme.h"

namespace {

namespace fs = std::filesystem;

// A throwaway folder removed at the end.
class Carpeta {
 public:
  Carpeta() {
    ruta_ = fs::temp_directory_path() /
            ("informe_prueba_" + std::to_string(::getpid()) + "_" + std::to_string(++contador_));
    fs::create_directories(ruta_);
  }
  ~Carpeta() {
    std::error_code ec;
    fs::remove_all(ruta_, ec);
  }
  [[nodiscard]] std::string ruta(const std::string& nombre = {}) const {
    return nombre.empty() ? ruta_.string() : (ruta_ / nombre).string();
  }

 private:
  fs::path ruta_;
  static inline int contador_ = 0;
};

// Two periods, one estimator besides the SCADA energy, bands on the first period only, a sector
// curve, a small map and a back-test: every part of the page has something to draw.
TDatosInforme Fixture() {
  TDatosInforme d;
  d.parque = "Parque <Prueba> & Cía";
  d.nid_central = 8;
  d.n_molinos = 3;
  d.potencia_autorizada_mw = 15;
  d.factor_smec = 0.97;
  d.desde = CodificarFecha(2015, 1, 1);
  d.hasta = CodificarFecha(2015, 3, 1);
  d.entradas.push_back(
      {"Series de 10 minutos", "/datos/c8_series10min.sas", 1234, std::string(64, 'a')});
  // A name that reads like markup, and one like the writer's own placeholders.
  d.estimadores = {"Curva empírica </script><script>throw 1</script>", "@@0@@"};
  for (int k = 0; k < 2; ++k) {
    TPeriodoInforme p;
    p.inicio = CodificarFecha(2015, 1 + k, 10) + 23.0 / 24;
    p.fin = p.inicio + 6.0 / 144;
    p.consigna_mw = 7.5 + k;
    p.energia_scada = 1.0 / 3 + k;
    p.energia_smec = d.factor_smec * p.energia_scada;
    p.energia_estimadores = {0.1 + k, 0.2};
    if (k == 0) p.bandas = TBandasInforme{0.2, 0.3, 0.45};
    p.muestras_inicio = p.inicio - 3.0 / 144;
    p.muestras_dt = 1.0 / 144;
    for (int i = 0; i < 12; ++i) {
      p.potencia_medida.push_back(i == 5 ? NAN : 8.0 + 0.1 * i);
      p.consigna.push_back(i >= 3 && i < 9 ? p.consigna_mw : 15);
    }
    p.potencias_estimadas.push_back({"Modelo combinado ajustado", std::vector<NReal>(12, 10.25)});
    p.potencias_estimadas.push_back({"Curva empírica", std::vector<NReal>(12, 9.5)});
    for (int i = 0; i < 6; ++i) {
      d.energia.push_back({p.inicio + i / 144.0, p.energia_scada / 6});
    }
    d.periodos.push_back(std::move(p));
  }
  TCurvaInforme c;
  c.direccion = 270;
  c.sector_desde = 255;
  c.sector_hasta = 285;
  for (int i = 0; i <= 25; ++i) {
    c.velocidades.push_back(i);
    c.teorica.push_back(std::min(15.0, 0.02 * i * i * i));
    c.empirica.push_back(std::min(14.5, 0.019 * i * i * i));
    c.combinada.push_back(std::min(14.8, 0.0195 * i * i * i));
  }
  for (int i = 0; i < 500; ++i) {
    const NReal v = 3 + (i % 120) / 10.0;
    c.muestra_velocidad.push_back(v);
    c.muestra_potencia.push_back(std::min(15.0, 0.02 * v * v * v));
    c.muestra_filtro.push_back(static_cast<TFiltroMuestra>(i % kNumeroFiltros));
  }
  d.curva = std::move(c);
  TMapaInforme m;
  m.direccion = 250;
  m.velocidad = 8;
  m.x0 = -300;
  m.y0 = -300;
  m.dx = m.dy = 50;
  m.nx = 40;
  m.ny = 20;
  for (int j = 0; j < m.ny; ++j) {
    for (int i = 0; i < m.nx; ++i) m.campo.push_back(i == 0 ? NAN : 6 + 0.05 * i - 0.02 * j);
  }
  m.molinos = {{1, 500, 0}, {2, 500, 300}, {3, 1100, 0}};
  d.mapa = std::move(m);
  TBacktestInforme b;
  b.periodos.push_back({d.periodos[0].inicio, 0.33, 0.3, TBandasInforme{0.2, 0.3, 0.45}});
  b.periodos.push_back({d.periodos[1].inicio, 1.4, 1.33, std::nullopt});
  d.backtest = std::move(b);
  TEstimacionInforme e;
  e.recomendado = d.estimadores[0];
  e.total = 0.1 + 1.1;
  e.banda_total = {1.0, 1.25, 1.5};
  e.periodos_contraste = 2;
  e.error_total_pct = -1.5;
  e.mae_periodo = 0.05;
  e.mae_periodo_binada = 0.1;
  e.cobertura = 0.5;
  d.estimacion = e;
  return d;
}

TEST(Informe, NumerosSinLocale) {
  const struct {
    NReal x;
    int decimales;
    const char* corto;
    const char* fijo;
  } casos[] = {{0.1, 3, "0.1", "0.100"},          {1.0 / 3, 3, "0.3333333333333333", "0.333"},
               {-0.0001, 3, "-1e-04", "0.000"},   {1234567.5, 1, "1234567.5", "1234567.5"},
               {-2.5e-20, 2, "-2.5e-20", "0.00"}, {0.0, 3, "0", "0.000"}};
  const char* previo = std::setlocale(LC_ALL, "es_ES.UTF-8");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.corto);
    EXPECT_EQ(NumeroInforme(c.x), c.corto);
    EXPECT_EQ(NumeroFijoInforme(c.x, c.decimales), c.fijo);
  }
  EXPECT_EQ(NumeroFijoInforme(NAN, 3), "");
  if (previo != nullptr) std::setlocale(LC_ALL, "C");
}

TEST(Informe, EnergiaPorMesYHora) {
  // A sample on the hour belongs to that hour, even as a day number a hair below it.
  const TFechaHora enero = CodificarFecha(2015, 1, 31);
  const std::vector<TEnergiaMuestra> e = {{enero + 23.0 / 24, 1},
                                          {enero + 23.0 / 24 + 1.0 / 144, 2},
                                          {CodificarFecha(2015, 2, 1) - 1e-12, 4},
                                          {CodificarFecha(2015, 3, 1) + 7.0 / 24, 8}};
  const std::vector<TEnergiaMes> meses = EnergiaPorMes(e);
  ASSERT_EQ(meses.size(), 3U);
  EXPECT_EQ(meses[0].mes, "2015-01");
  EXPECT_EQ(meses[0].energia, 3);
  EXPECT_EQ(meses[1].mes, "2015-02");
  EXPECT_EQ(meses[1].energia, 4);
  EXPECT_EQ(meses[2].energia, 8);
  // Within a span every month shows, and a span ending on the first of a month leaves it out.
  const std::vector<TEnergiaMes> con_span =
      EnergiaPorMes(e, CodificarFecha(2014, 12, 15), CodificarFecha(2015, 5, 1));
  ASSERT_EQ(con_span.size(), 5U);
  EXPECT_EQ(con_span[0].mes, "2014-12");
  EXPECT_EQ(con_span[0].energia, 0);
  EXPECT_EQ(con_span[3].mes, "2015-03");
  EXPECT_EQ(con_span[3].energia, 8);
  EXPECT_EQ(con_span[4].mes, "2015-04");
  const std::vector<NReal> horas = EnergiaPorHora(e);
  ASSERT_EQ(horas.size(), 24U);
  EXPECT_EQ(horas[23], 3);
  EXPECT_EQ(horas[0], 4);
  EXPECT_EQ(horas[7], 8);
}

TEST(Informe, PaginaAutonomaYEscapada) {
  ASSERT_TRUE(BibliotecaGraficosIncluida()) << "scripts/setup-deps.sh installs the chart library";
  const TDatosInforme d = Fixture();
  const std::string h = TextoInforme(d);
  // Nothing is fetched: no external scripts, styles or images.
  const auto npos = std::string::npos;
  EXPECT_EQ(h.find("src="), npos);
  EXPECT_EQ(h.find("<link"), npos);
  EXPECT_NE(h.find("Chart.js v4.5.1"), npos);
  // Names go in as text, never as markup, in the table and in the data block alike.
  EXPECT_NE(h.find("Parque &lt;Prueba&gt; &amp; Cía"), npos);
  EXPECT_EQ(h.find("<script>throw"), npos);
  EXPECT_EQ(h.find("</script><script>throw"), npos);
  // The same page on a Spanish machine.
  const char* previo = std::setlocale(LC_ALL, "es_ES.UTF-8");
  const std::string es = TextoInforme(d);
  if (previo != nullptr) std::setlocale(LC_ALL, "C");
  EXPECT_EQ(es, h);

  // Written whole through a temporary file: nothing else is left in the folder.
  Carpeta c;
  EscribirInforme(c.ruta("informe.html"), d);
  EXPECT_EQ(std::distance(fs::directory_iterator(c.ruta()), fs::directory_iterator()), 1);
  EXPECT_THROW(EscribirInforme(c.ruta("no/existe/informe.html"), d), ExcepcionES);
}

// The page as a browser runs it: every chart drawn with the expected series, no script errors,
// and the table's totals equal to the sums of the periods; also for a run that found no period
// and has no curve or map.
TEST(Informe, ElNavegadorDibujaCadaGrafico) {
  const auto navegador = prueba_informe::Navegador();
  if (!navegador) GTEST_SKIP() << "chromium no está instalado";
  TDatosInforme vacio;
  vacio.parque = "Sin restricciones";
  vacio.desde = CodificarFecha(2015, 1, 1);
  vacio.hasta = CodificarFecha(2015, 2, 1);
  for (const TDatosInforme& d : {Fixture(), vacio}) {
    SCOPED_TRACE(d.parque);
    Carpeta c;
    EscribirInforme(c.ruta("informe.html"), d);
    const std::string dom =
        prueba_informe::VolcarDOM(*navegador, c.ruta("informe.html"), c.ruta("perfil"));
    const nlohmann::json v = prueba_informe::Verificacion(dom);
    ASSERT_TRUE(v.is_object()) << dom.substr(0, 2000);
    EXPECT_EQ(v["errores"], nlohmann::json::array());
    const std::vector<TGraficoEsperado> esperados = GraficosEsperados(d);
    ASSERT_EQ(v["graficos"].size(), esperados.size());
    for (std::size_t k = 0; k < esperados.size(); ++k) {
      SCOPED_TRACE(esperados[k].id);
      const nlohmann::json& g = v["graficos"][k];
      EXPECT_EQ(g["id"], esperados[k].id);
      EXPECT_EQ(g["series"], esperados[k].series);
      EXPECT_EQ(g["dibujado"], true);
    }
    NReal scada = 0, smec = 0;
    std::vector<NReal> estimadores(d.estimadores.size(), 0.0);
    for (const TPeriodoInforme& p : d.periodos) {
      scada += p.energia_scada;
      smec += p.energia_smec;
      for (std::size_t e = 0; e < estimadores.size(); ++e)
        estimadores[e] += p.energia_estimadores[e];
    }
    std::vector<double> totales = {scada, smec};
    totales.insert(totales.end(), estimadores.begin(), estimadores.end());
    // The total's band under the periods' bands.
    if (d.estimacion) {
      totales.insert(totales.end(), {d.estimacion->banda_total.p10, d.estimacion->banda_total.p50,
                                     d.estimacion->banda_total.p90});
    }
    EXPECT_EQ(prueba_informe::ValoresFila(dom, "totales"), totales);
  }
}

}  // namespace
